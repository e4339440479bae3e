#!/usr/bin/python3
"""Writes the merge benchmark's workbook: sheets 工资 and 其他, 65,535 records x 20 fields each.

Keys are fixed-width (员工000001 ...), so a partial-key search finds exactly the equal key and
the pandas job's plain join does the same work. The sheets share 95% of their keys; the
second sheet lists its records in a shuffled order. Deterministic: the same file every time.

usage: make_merge_bench_xls.py OUTPUT.xls
"""
import datetime
import random
import sys

import xlwt

RECORDS = 65535
SHIFT = 3277  # the second sheet's keys start here: 5% first-only, 5% second-only

DEPARTMENTS = ["办公室", "财务部", "后勤部", "销售部", "研发部", "人事部", "仓储部"]
TITLES = ["职员", "主管", "经理", "工程师", "助理"]


def key(n):
    return "员工%06d" % n


def write_sheet(book, name, header, rows):
    sheet = book.add_sheet(name)
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for c, text in enumerate(header):
        sheet.write(0, c, text)
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if isinstance(value, datetime.date):
                sheet.write(r, c, value, date_style)
            else:
                sheet.write(r, c, value)
        if r % 1000 == 0:
            sheet.flush_row_data()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rng = random.Random(20240601)
    base = datetime.date(2000, 1, 1)

    first_header = ["姓名", "部门", "职务", "身份证号", "电话", "入职日期", "基本工资", "岗位工资",
                    "绩效工资", "工龄工资", "交通补贴", "餐费补贴", "通讯补贴", "加班费", "社保",
                    "公积金", "个税", "扣款", "实发", "备注"]
    first_rows = []
    for n in range(1, RECORDS + 1):
        pay = [rng.randint(2000, 9000)] + [round(rng.uniform(0, 3000), 2) for _ in range(11)]
        first_rows.append([key(n), rng.choice(DEPARTMENTS), rng.choice(TITLES),
                           "1101011990%08d" % n, "0%010d" % rng.randint(0, 10**10 - 1),
                           base + datetime.timedelta(days=rng.randint(0, 8000))] + pay +
                          [round(sum(pay), 2), "" if n % 7 else "试用期"])

    second_header = ["姓名", "部门", "年终奖", "季度奖一", "季度奖二", "季度奖三", "季度奖四",
                     "项目奖", "全勤奖", "安全奖", "节日费", "高温补贴", "取暖补贴", "培训费",
                     "差旅费", "报销", "借款", "合计", "审批人", "发放日期"]
    second_rows = []
    for n in range(SHIFT, SHIFT + RECORDS):
        money = [round(rng.uniform(0, 5000), 2) for _ in range(15)]
        second_rows.append([key(n), rng.choice(DEPARTMENTS)] + money +
                           [round(sum(money), 2), "审批%03d" % rng.randint(1, 200),
                            base + datetime.timedelta(days=rng.randint(6000, 9000))])
    rng.shuffle(second_rows)

    book = xlwt.Workbook(encoding="utf-8")
    write_sheet(book, "工资", first_header, first_rows)
    write_sheet(book, "其他", second_header, second_rows)
    book.save(sys.argv[1])


if __name__ == "__main__":
    main()
