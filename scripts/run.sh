#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without a display it shows the
# program's job on the command line instead: the example workbook merged into
# build/示例结果.xlsx, with the match report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/qinghe-merge "$@"
fi
echo "没有图形显示，不能打开窗口：改用命令行工具 build/qinghe-merge-cli 合并示例工作簿 tests/data/sample.xls，结果写入 build/示例结果.xlsx。"
exec build/qinghe-merge-cli both tests/data/sample.xls --first '工资$' --second '其他工资$' \
    --tick '工资$:姓名' --tick '工资$:工号' --tick '工资$:基本工资' --tick '工资$:奖金' \
    --tick '其他工资$:补贴' --tick '其他工资$:扣款' --output build/示例结果.xlsx --report -
