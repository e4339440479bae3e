#!/usr/bin/python3
"""Writes the benchmark workbook: a BIFF8 .xls with two 65,535-row x 20-column sheets
("工资" and "其他工资") that share most values of their key column 姓名.

Usage: make_bench_xls.py OUTPUT.xls [ROWS [COLUMNS]]

COLUMNS (at most 256, default 20) widens both sheets: the columns after the twentieth repeat
the values of columns 2 to 20 of their row under numbered names, so the first twenty columns
and the key stay as they are.

Written directly (compound file with DIFAT, SST split over CONTINUE records, LABELSST, RK,
NUMBER) so that no office suite is needed; the output is deterministic.
"""
import random
import struct
import sys

SURNAMES = "赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜"
DEPARTMENTS = ["财务部", "人事部", "销售一部", "销售二部", "研发中心", "行政部", "仓储部",
               "客服部", "市场部", "生产车间"]
POSITIONS = ["职员", "主管", "经理", "工程师", "技术员", "助理"]
HEADER = ["姓名", "工号", "部门", "岗位", "身份证号", "入职日期", "基本工资", "岗位工资",
          "绩效", "加班费", "补贴", "扣款", "社保", "公积金", "个税", "实发", "备注", "银行",
          "账号", "考勤天数"]


def rec(rtype, body):
    return struct.pack("<HH", rtype, len(body)) + body


def ustr(s, count_bytes=2):
    try:
        data, flag = s.encode("latin-1"), 0
    except UnicodeEncodeError:
        data, flag = s.encode("utf-16-le"), 1
    n = struct.pack("<B" if count_bytes == 1 else "<H", len(s))
    return n + bytes([flag]) + data


class Strings:
    def __init__(self):
        self.index = {}
        self.items = []
        self.total = 0

    def ref(self, s):
        self.total += 1
        if s not in self.index:
            self.index[s] = len(self.items)
            self.items.append(s)
        return self.index[s]

    def records(self):
        # Strings are kept whole: one that does not fit starts a CONTINUE record (which then
        # needs no option byte of its own).
        out = []
        body = struct.pack("<II", self.total, len(self.items))
        first = True
        for s in self.items:
            piece = ustr(s)
            if len(body) + len(piece) > 8224:
                out.append(rec(0x00FC if first else 0x003C, body))
                first = False
                body = b""
            body += piece
        out.append(rec(0x00FC if first else 0x003C, body))
        return b"".join(out)


def rk_int(v):
    return (v << 2) | 2


def sheet_stream(rows, sst):
    out = [rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x06)),
           rec(0x0200, struct.pack("<IIHHH", 0, len(rows), 0, len(rows[0]), 0))]
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if isinstance(v, str):
                out.append(rec(0x00FD, struct.pack("<HHHI", r, c, 15, sst.ref(v))))
            elif isinstance(v, tuple):  # a date serial
                out.append(rec(0x027E, struct.pack("<HHHI", r, c, 16, rk_int(v[1]))))
            elif isinstance(v, int):
                out.append(rec(0x027E, struct.pack("<HHHI", r, c, 15, rk_int(v))))
            else:
                out.append(rec(0x0203, struct.pack("<HHHd", r, c, 15, v)))
    out.append(rec(0x000A, b""))
    return b"".join(out)


def widen(rows, count_columns):
    for r, row in enumerate(rows):
        for c in range(len(HEADER), count_columns):
            source = 1 + (c - len(HEADER)) % (len(HEADER) - 1)
            row.append("%s%d" % (HEADER[source], c + 1) if r == 0 else row[source])
    return rows


def make_rows(rng, names, count_rows):
    rows = [list(HEADER)]
    for i in range(count_rows - 1):
        base = rng.randint(3000, 15000) + rng.randint(0, 99) / 100
        rows.append([
            names[i], "%06d" % rng.randint(1, 999999), rng.choice(DEPARTMENTS),
            rng.choice(POSITIONS), "%06d%08d%04d" % (rng.randint(110000, 659999),
                                                   rng.randint(19600101, 20051231),
                                                   rng.randint(0, 9999)),
            ("date", rng.randint(36526, 45500)), base, rng.randint(500, 3000),
            rng.randint(0, 5000) + 0.5, rng.randint(0, 2000), rng.randint(0, 800),
            rng.randint(0, 300), round(base * 0.105, 2), round(base * 0.07, 2),
            round(base * 0.03, 2), round(base * 0.8, 2),
            rng.choice(["", "试用期", "调岗", "转正", "外派"]) or "正常",
            rng.choice(["工商银行", "建设银行", "农业银行", "中国银行"]),
            "62%017d" % rng.randint(0, 10 ** 17 - 1), rng.randint(18, 23)])
    return rows


def workbook_stream(sheets):
    sst = Strings()
    bodies = [sheet_stream(rows, sst) for _, rows in sheets]
    xfs = b"".join(rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5 if i < 15 else 1,
                                            0x20, 0, 0, 0, 0, 0, 0x20C0)) for i in range(16))
    xfs += rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, 14, 1, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    head = [rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x06)),
            rec(0x0042, struct.pack("<H", 1200)), rec(0x0022, struct.pack("<H", 0)), xfs]
    names = [ustr(name, 1) for name, _ in sheets]
    bound_len = sum(len(rec(0x0085, b"\0" * 6 + n)) for n in names)
    sst_records = sst.records()
    offset = sum(map(len, head)) + bound_len + len(sst_records) + 4
    bounds = []
    for n, body in zip(names, bodies):
        bounds.append(rec(0x0085, struct.pack("<IBB", offset, 0, 0) + n))
        offset += len(body)
    return b"".join(head + bounds) + sst_records + rec(0x000A, b"") + b"".join(bodies)


def compound_file(stream, name="Workbook"):
    ss = 512
    n_data = (len(stream) + ss - 1) // ss
    fat_count, difat_count = 1, 0
    while True:
        total = n_data + 1 + fat_count + difat_count
        if total <= fat_count * (ss // 4):
            break
        fat_count += 1
        difat_count = max(0, (fat_count - 109 + 126) // 127)
    fat = list(range(1, n_data)) + [0xFFFFFFFE]  # the stream
    fat.append(0xFFFFFFFE)                       # the directory
    fat_start = len(fat)
    fat += [0xFFFFFFFD] * fat_count
    difat_start = len(fat)
    fat += [0xFFFFFFFC] * difat_count
    fat += [0xFFFFFFFF] * (fat_count * (ss // 4) - len(fat))
    fat_sectors = list(range(fat_start, fat_start + fat_count))

    def entry(ename, etype, child, start, size):
        raw = ename.encode("utf-16-le")
        return (raw + b"\0" * (64 - len(raw)) + struct.pack("<HBB", len(raw) + 2, etype, 1) +
                struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\0" * 36 +
                struct.pack("<II", start, size) + b"\0" * 4)

    directory = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry(name, 2, 0xFFFFFFFF, 0, len(stream))
    directory += (b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + b"\xff" * 12 + b"\0" * 48) * 2
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, fat_count, n_data, 0, 4096, 0xFFFFFFFE, 0,
                          difat_start if difat_count else 0xFFFFFFFE, difat_count))
    head_difat = fat_sectors[:109] + [0xFFFFFFFF] * (109 - min(109, fat_count))
    header += struct.pack("<109I", *head_difat)
    out = [header, stream, b"\0" * (n_data * ss - len(stream)), directory]
    out.append(struct.pack("<%dI" % len(fat), *fat))
    rest = fat_sectors[109:]
    for i in range(difat_count):
        chunk = rest[i * 127:(i + 1) * 127]
        chunk += [0xFFFFFFFF] * (127 - len(chunk))
        nxt = difat_start + i + 1 if i + 1 < difat_count else 0xFFFFFFFE
        out.append(struct.pack("<128I", *(chunk + [nxt])))
    return b"".join(out)


def main():
    path = sys.argv[1]
    count_rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65535
    count_columns = int(sys.argv[3]) if len(sys.argv) > 3 else len(HEADER)
    rng = random.Random(20240601)
    names = []
    seen = set()
    while len(names) < count_rows + count_rows // 10:
        n = rng.choice(SURNAMES) + "".join(chr(0x4E00 + rng.randint(0, 5000))
                                           for _ in range(rng.randint(1, 2)))
        n += "%04d" % len(names)
        if n not in seen:
            seen.add(n)
            names.append(n)
    first = make_rows(rng, names, count_rows)
    # The second sheet: nine in ten of the first sheet's names in another order, plus new ones.
    shared = names[:count_rows - 1]
    rng.shuffle(shared)
    keep = shared[:(count_rows - 1) * 9 // 10]
    others = names[count_rows - 1:count_rows - 1 + (count_rows - 1) - len(keep)]
    second_names = keep + others
    rng.shuffle(second_names)
    second = make_rows(rng, second_names, count_rows)
    data = compound_file(workbook_stream([("工资", widen(first, count_columns)),
                                          ("其他工资", widen(second, count_columns))]))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
