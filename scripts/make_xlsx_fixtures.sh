#!/usr/bin/env bash
# Makes the .xlsx test fixtures in tests/data/xlsx/:
#  - hand-written packages (every cell kind, 1904 dates, odd but valid markup) and hostile
#    ones under hostile/ (zip bomb, DTD, truncated, bad XML, encrypted, out-of-range cells),
#    written with Python's zipfile so that each byte is known;
#  - converted/: the project's .xls fixtures and the shared .xls corpus converted by
#    LibreOffice headless (only files that convert and stay small).
# Run from anywhere; needs /usr/bin/python3 and, for converted/, soffice (libreoffice-calc).
# converted/ is made only when it is empty or with --reconvert: LibreOffice stamps the time
# into every file, so converting again changes them all.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
out="$repo/tests/data/xlsx"
mkdir -p "$out/hostile" "$out/converted"

/usr/bin/python3 - "$out" <<'PY'
import os, re, struct, sys, zipfile

out = sys.argv[1]
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
RNS = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"

def content_types(sheets, charts=0, main="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"):
    over = ['<Override PartName="/xl/workbook.xml" ContentType="%s"/>' % main,
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>',
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>']
    for i in range(1, sheets + 1):
        over.append('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % i)
    for i in range(1, charts + 1):
        over.append('<Override PartName="/xl/chartsheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"/>' % i)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>' + "".join(over) + '</Types>')

ROOT_RELS = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="xl/workbook.xml"/>'
             '</Relationships>')

def workbook(sheets, date1904=False):
    """sheets: list of (name, kind, state) with kind 'worksheet' or 'chartsheet'."""
    pr = '<workbookPr date1904="1"/>' if date1904 else '<workbookPr/>'
    items, rels = [], []
    n = {"worksheet": 0, "chartsheet": 0}
    for i, (name, kind, state) in enumerate(sheets, 1):
        n[kind] += 1
        folder = "worksheets" if kind == "worksheet" else "chartsheets"
        st = ' state="%s"' % state if state else ''
        items.append('<sheet name="%s" sheetId="%d"%s r:id="rId%d"/>' % (name, i, st, i))
        rels.append('<Relationship Id="rId%d" Type="%s%s" Target="%s/sheet%d.xml"/>' % (i, REL, kind, folder, n[kind]))
    k = len(sheets)
    rels.append('<Relationship Id="rId%d" Type="%ssharedStrings" Target="sharedStrings.xml"/>' % (k + 1, REL))
    rels.append('<Relationship Id="rId%d" Type="%sstyles" Target="/xl/styles.xml"/>' % (k + 2, REL))
    wb = ('<?xml version="1.0" encoding="UTF-8"?><workbook %s %s>%s<sheets>%s</sheets></workbook>'
          % (NS, RNS, pr, "".join(items)))
    wr = ('<?xml version="1.0" encoding="UTF-8"?>'
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
          + "".join(rels) + '</Relationships>')
    return wb, wr

def sst(strings_xml):
    return '<?xml version="1.0" encoding="UTF-8"?><sst %s>%s</sst>' % (NS, "".join("<si>%s</si>" % s for s in strings_xml))

# cellXfs: 0 general, 1 built-in date 14, 2 custom date+time, 3 custom [Red] number (not a
# date), 4 quoted letters (not a date), 5 elapsed hours, 6 built-in CJK date 31, 7 text "@",
# 8 built-in time of day 20 (h:mm)
STYLES = ('<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>'
          '<numFmts count="4"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd\\ hh:mm"/>'
          '<numFmt numFmtId="165" formatCode="[Red]0.00"/>'
          '<numFmt numFmtId="166" formatCode="0.0&quot; days&quot;"/>'
          '<numFmt numFmtId="167" formatCode="[h]:mm"/></numFmts>'
          '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>'
          '<cellXfs count="9"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/>'
          '<xf numFmtId="166"/><xf numFmtId="167"/><xf numFmtId="31"/><xf numFmtId="49"/><xf numFmtId="20"/></cellXfs>'
          '<dxfs count="1"><dxf><numFmt numFmtId="168" formatCode="yyyy"/></dxf></dxfs>'
          '</styleSheet>') % NS

def sheet(rows_xml, extra_head=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><worksheet %s %s>%s<sheetData>%s</sheetData>'
            '<mergeCells count="1"><mergeCell ref="A20:B20"/></mergeCells></worksheet>'
            % (NS, RNS, extra_head, rows_xml))

CHART = ('<?xml version="1.0" encoding="UTF-8"?><chartsheet %s %s><sheetViews><sheetView workbookViewId="0"/>'
         '</sheetViews></chartsheet>') % (NS, RNS)

def write(path, parts, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)

STRINGS = [
    "<t>姓名</t>",                                                     # 0
    "<t>工资</t>",                                                     # 1
    '<r><rPr><b/></rPr><t>张</t></r><r><t xml:space="preserve">三 </t></r>',  # 2 rich runs
    "<t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/>",  # 3
    "<t>line1_x000D_\nline2</t>",                                       # 4 escaped CR
    "<t></t>",                                                         # 5 empty
    "<t>&lt;a&amp;b&gt;</t>",                                          # 6
]

TYPES_ROWS = (
    '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>备注</t></is></c></row>'
    '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>5000.5</v></c><c r="C2" t="inlineStr"><is><r><t>富</t></r><r><rPr><i/></rPr><t>文本</t></r><rPh sb="0" eb="1"><t>ふ</t></rPh></is></c></row>'
    '<row r="3"><c r="A3" t="s"><v>3</v></c><c r="B3"><f>B2*2</f><v>10001</v></c><c r="C3" t="str"><f>A3&amp;"!"</f><v>東京!</v></c></row>'
    '<row r="4"><c r="A4" t="b"><v>1</v></c><c r="B4" t="b"><v>0</v></c><c r="C4" t="e"><v>#N/A</v></c><c r="D4" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>'
    '<row r="5"><c r="A5" s="1"><v>45292</v></c><c r="B5" s="2"><v>45292.75</v></c><c r="C5" s="3"><v>-1.25</v></c><c r="D5" s="4"><v>3</v></c></row>'
    '<row r="6"><c r="A6" s="5"><v>1.5</v></c><c r="B6" s="6"><v>36526</v></c><c r="C6" t="d"><v>2024-02-29T12:00:00</v></c><c r="D6" t="d"><v>1900-01-01</v></c></row>'
    # style only, formula never calculated, empty value: none of them is a cell
    '<row r="7"><c r="A7" s="1"/><c r="B7"><f>NOW()</f></c><c r="C7" t="s"><v>4</v></c><c r="D7"><v></v></c></row>'
    # no r on the row nor the cells: positions come from their order
    '<row><c t="s"><v>5</v></c><c><v>1E+20</v></c><c t="s"><v>6</v></c><c s="7"><v>0.000001</v></c></row>'
    '<row><c r="C9"><v>9</v></c><c><v>10</v></c></row>'
    '<row r="12" spans="1:2" ht="20" customHeight="1"><c r="A12" t="str"><f>""</f><v></v></c><c r="B12"><v>  42 </v></c></row>'
    # a time of day and a length of time past one day: the same number in both date systems
    '<row r="13"><c r="A13" s="8"><v>0.5</v></c><c r="B13" s="5"><v>30.25</v></c></row>'
)

def types_workbook(date1904):
    wb, wr = workbook([("数据", "worksheet", None), ("图表", "chartsheet", None),
                       ("隐藏", "worksheet", "hidden"), ("深藏", "worksheet", "veryHidden")], date1904)
    hidden = sheet('<row r="1"><c r="A1" t="inlineStr"><is><t>隐藏的表</t></is></c></row>')
    deep = sheet('')
    return [("[Content_Types].xml", content_types(3, 1)), ("_rels/.rels", ROOT_RELS),
            ("xl/workbook.xml", wb), ("xl/_rels/workbook.xml.rels", wr),
            ("xl/sharedStrings.xml", sst(STRINGS)), ("xl/styles.xml", STYLES),
            ("xl/worksheets/sheet1.xml", sheet(TYPES_ROWS, '<dimension ref="A1:D12"/>')),
            ("xl/chartsheets/sheet1.xml", CHART),
            ("xl/chartsheets/_rels/sheet1.xml.rels", '<?xml version="1.0"?><Relationships '
             'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>'),
            ("xl/worksheets/sheet2.xml", hidden), ("xl/worksheets/sheet3.xml", deep)]

write(os.path.join(out, "types.xlsx"), types_workbook(False))
# A macro-enabled workbook whose relationships name neither shared strings nor styles.
macro = [(n, d.replace("sheet.main+xml", "sheet.macroEnabled.main+xml").replace(
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.macroEnabled",
              "application/vnd.ms-excel.sheet.macroEnabled") if n == "[Content_Types].xml" else d)
         for n, d in types_workbook(False)]
macro = [(n, re.sub(r'<Relationship Id="rId\d+" Type="[^"]*(sharedStrings|styles)"[^>]*/>', "", d)
          if n == "xl/_rels/workbook.xml.rels" else d) for n, d in macro]
write(os.path.join(out, "macro-enabled.xlsm"), macro)
write(os.path.join(out, "types-1904.xlsx"), types_workbook(True))

# A workbook written by a tool that uses a namespace prefix, stores parts uncompressed, puts
# the workbook in an unusual place and has neither shared strings nor styles.
PX = 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
prefixed_wb = ('<?xml version="1.0"?><x:workbook %s %s><x:sheets><x:sheet name="Sheet A" sheetId="1" r:id="R1"/>'
               '</x:sheets></x:workbook>') % (PX, RNS)
prefixed_rels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                 '<Relationship Id="R1" Type="' + REL + 'worksheet" Target="../data/one.xml"/></Relationships>')
prefixed_sheet = ('<?xml version="1.0"?><x:worksheet %s><x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>Name</x:t></x:is></x:c>'
                  '<x:c r="B1" t="inlineStr"><x:is><x:t>Value</x:t></x:is></x:c></x:row>'
                  '<x:row r="2"><x:c r="A2" t="inlineStr"><x:is><x:t>x</x:t></x:is></x:c><x:c r="B2"><x:v>7</x:v></x:c></x:row>'
                  '</x:sheetData></x:worksheet>') % PX
ct = re.sub(r'<Override PartName="/xl/(sharedStrings|styles)\.xml"[^>]*/>', "",
            content_types(0).replace("/xl/workbook.xml", "/book/main.xml"))
write(os.path.join(out, "prefixed.xlsx"),
      [("[Content_Types].xml", ct),
       ("_rels/.rels", ROOT_RELS.replace("xl/workbook.xml", "book/main.xml")),
       ("book/main.xml", prefixed_wb), ("book/_rels/main.xml.rels", prefixed_rels),
       ("data/one.xml", prefixed_sheet)], zipfile.ZIP_STORED)

# Valid but unusual enough that openpyxl refuses them, so kept apart from its differential
# test: the main part named only by the package relationships, not by a content type.
lenient = os.path.join(out, "lenient")
os.makedirs(lenient, exist_ok=True)
write(os.path.join(lenient, "no-main-override.xlsx"),
      [("[Content_Types].xml", re.sub(r'<Override PartName="/book/main.xml"[^>]*/>', "", ct)),
       ("_rels/.rels", ROOT_RELS.replace("xl/workbook.xml", "book/main.xml")),
       ("book/main.xml", prefixed_wb), ("book/_rels/main.xml.rels", prefixed_rels),
       ("data/one.xml", prefixed_sheet)])

# Texts that begin with U+FEFF, date-formatted serials outside the calendar, and lengths of
# time in elapsed-hour formats; the reader tests build the same cells as .xls to hold both
# readers to one result. cellXfs: 0 general, 1 built-in date 14, 2 "[h]:mm", 3 "[h]:mm:ss",
# 4 built-in 46 ([h]:mm:ss), 5 "[mm]:ss".
EDGE_STYLES = ('<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>'
               '<numFmts count="3"><numFmt numFmtId="164" formatCode="[h]:mm"/>'
               '<numFmt numFmtId="165" formatCode="[h]:mm:ss"/><numFmt numFmtId="166" formatCode="[mm]:ss"/></numFmts>'
               '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
               '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
               '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
               '<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>'
               '<cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/>'
               '<xf numFmtId="46"/><xf numFmtId="166"/></cellXfs></styleSheet>') % NS
EDGE_STRINGS = ["<t>\ufeffA</t>", "<t>\ufeff\ufeffB</t>", "<t>\ufeff</t>"]
EDGE_ROWS = (
    '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>'
    '<c r="D1" t="inlineStr"><is><t>\ufeffC</t></is></c><c r="E1" t="inlineStr"><is><t>x\ufeff</t></is></c></row>'
    '<row r="2"><c r="A2" s="1"><v>-18262</v></c><c r="B2" s="1"><v>-1.5</v></c><c r="C2" s="1"><v>2958466</v></c>'
    '<c r="D2" s="1"><v>2958465</v></c><c r="F2" s="1"><v>2957003</v></c></row>'
    '<row r="3"><c r="A3" s="2"><v>1.5208333333333333</v></c><c r="B3" s="3"><v>10.632060185185185</v></c>'
    '<c r="C3" s="2"><v>7</v></c><c r="D3" s="4"><v>0.5</v></c><c r="E3" s="2"><v>-0.5</v></c>'
    '<c r="F3" s="5"><v>0.04513888888888889</v></c></row>'
)

def edges_workbook(date1904):
    wb, wr = workbook([("边界", "worksheet", None)], date1904)
    return [("[Content_Types].xml", content_types(1)), ("_rels/.rels", ROOT_RELS),
            ("xl/workbook.xml", wb), ("xl/_rels/workbook.xml.rels", wr),
            ("xl/sharedStrings.xml", sst(EDGE_STRINGS)), ("xl/styles.xml", EDGE_STYLES),
            ("xl/worksheets/sheet1.xml",
             '<?xml version="1.0" encoding="UTF-8"?><worksheet %s %s><sheetData>%s</sheetData></worksheet>'
             % (NS, RNS, EDGE_ROWS))]

write(os.path.join(out, "edges.xlsx"), edges_workbook(False))
write(os.path.join(out, "edges-1904.xlsx"), edges_workbook(True))

# ---- hostile and broken files ----
h = os.path.join(out, "hostile")
base = types_workbook(False)

def replace_part(parts, name, data):
    return [(n, data if n == name else d) for n, d in parts]

# Zip bomb: a sheet that inflates from ~0.3 MB to 300 MB of blanks, one run of text that the
# scanner holds whole while it fits its share of the memory budget: read as an empty sheet.
bomb_xml = ('<?xml version="1.0"?><worksheet %s><sheetData>' % NS) + " " * (300 << 20) + '</sheetData></worksheet>'
write(os.path.join(h, "zip-bomb.xlsx"), replace_part(base, "xl/worksheets/sheet1.xml", bomb_xml))

# Billion laughs in a DTD of the sheet.
lol = ('<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa">'
       + "".join('<!ENTITY %s "%s">' % (chr(98 + i), ("&%s;" % chr(97 + i)) * 10) for i in range(8))
       + ']><worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&i;</t></is></c></row></sheetData></worksheet>') % NS
write(os.path.join(h, "dtd-entities.xlsx"), replace_part(base, "xl/worksheets/sheet1.xml", lol))

# External entity through a DTD in the shared strings.
xxe = ('<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY x SYSTEM "file:///etc/passwd">]><sst %s><si><t>&x;</t></si></sst>') % NS
write(os.path.join(h, "external-entity.xlsx"), replace_part(base, "xl/sharedStrings.xml", xxe))

good = open(os.path.join(out, "types.xlsx"), "rb").read()
open(os.path.join(h, "truncated.xlsx"), "wb").write(good[: len(good) // 2])

write(os.path.join(h, "bad-xml.xlsx"), replace_part(base, "xl/worksheets/sheet1.xml",
      sheet('<row r="1"><c r="A1"><v>1</v></row>')))
# A cell bomb in small: 200,000 cells of "<c><v>0</v></c>" without references, a few KiB zipped.
write(os.path.join(h, "cell-bomb.xlsx"), replace_part(base, "xl/worksheets/sheet1.xml",
      sheet(("<row>" + "<c><v>0</v></c>" * 20 + "</row>") * 10000)))
write(os.path.join(h, "row-out-of-range.xlsx"), replace_part(base, "xl/worksheets/sheet1.xml",
      sheet('<row r="1048577"><c><v>1</v></c></row>')))
write(os.path.join(h, "column-out-of-range.xlsx"), replace_part(base, "xl/worksheets/sheet1.xml",
      sheet('<row r="1"><c r="XFE1"><v>1</v></c></row>')))
write(os.path.join(h, "shared-index.xlsx"), replace_part(base, "xl/worksheets/sheet1.xml",
      sheet('<row r="1"><c r="A1" t="s"><v>99</v></c></row>')))
write(os.path.join(h, "bad-number.xlsx"), replace_part(base, "xl/worksheets/sheet1.xml",
      sheet('<row r="1"><c r="A1"><v>12abc</v></c></row>')))
write(os.path.join(h, "missing-sheet-part.xlsx"), [p for p in base if p[0] != "xl/worksheets/sheet1.xml"])
write(os.path.join(h, "word-document.docx"),
      [("[Content_Types].xml", content_types(0, main="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")),
       ("_rels/.rels", ROOT_RELS), ("xl/workbook.xml", "<document/>")])
write(os.path.join(h, "plain.zip"), [("readme.txt", "just a zip")])

# Many small media files whose directory entries claim 16 MiB each, over 2 GiB in all, none of
# them read: what a package declares is no reason to refuse it.
write(os.path.join(h, "declared-too-large.xlsx"),
      base + [("xl/media/image%d.bin" % i, b"x") for i in range(130)], zipfile.ZIP_STORED)
data = bytearray(open(os.path.join(h, "declared-too-large.xlsx"), "rb").read())
pos = 0
while True:
    pos = data.find(b"PK\x01\x02", pos)
    if pos < 0:
        break
    n = struct.unpack_from("<H", data, pos + 28)[0]
    if data[pos + 46:pos + 46 + n].startswith(b"xl/media/"):
        struct.pack_into("<I", data, pos + 24, (16 << 20) - 1)
    pos += 4
open(os.path.join(h, "declared-too-large.xlsx"), "wb").write(bytes(data))

# Entries flagged as encrypted (traditional zip encryption): the flag is enough to refuse.
data = bytearray(good)
pos = 0
while True:
    pos = data.find(b"PK\x03\x04", pos)
    if pos < 0:
        break
    data[pos + 6] |= 1
    pos += 4
pos = 0
while True:
    pos = data.find(b"PK\x01\x02", pos)
    if pos < 0:
        break
    data[pos + 8] |= 1
    pos += 4
open(os.path.join(h, "encrypted-entries.xlsx"), "wb").write(bytes(data))

# A stored sheet whose bytes were changed after the checksum was taken.
write(os.path.join(h, "crc-mismatch.xlsx"), base, zipfile.ZIP_STORED)
data = bytearray(open(os.path.join(h, "crc-mismatch.xlsx"), "rb").read())
at = data.find(b"<v>5000.5</v>")
data[at + 3] = ord("6")
open(os.path.join(h, "crc-mismatch.xlsx"), "wb").write(bytes(data))
PY

# LibreOffice conversions of .xls fixtures, kept when small.
if command -v soffice >/dev/null &&
    { [ "${1:-}" = "--reconvert" ] || [ -z "$(ls -A "$out/converted")" ]; }; then
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    inputs=()
    for dir in "$repo/tests/data" "$repo/../shared/corpus/xls" "$repo/../shared/corpus/xls-generated"; do
        [ -d "$dir" ] && for f in "$dir"/*.xls; do
            case "$(basename "$f")" in crash-*) continue ;; esac # broken on purpose
            [ -f "$f" ] && inputs+=("$f")
        done
    done
    for f in "${inputs[@]}"; do
        timeout 120 soffice --headless -env:UserInstallation="file://$tmp/profile" \
            --convert-to xlsx --outdir "$tmp/out" "$f" >/dev/null 2>&1 || true
    done
    rm -f "$out"/converted/*.xlsx
    for x in "$tmp"/out/*.xlsx; do
        [ -f "$x" ] || continue
        # The 68-byte truncated .xls comes out as a sheet of its raw bytes: no workbook.
        [ "$(basename "$x")" = calamine__too_small.xlsx ] && continue
        if [ "$(stat -c %s "$x")" -le 204800 ]; then
            cp "$x" "$out/converted/"
        fi
    done
fi
ls -l "$out" "$out/hostile" "$out/converted" | sed "s|$repo/||"
