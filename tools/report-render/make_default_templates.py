#!/usr/bin/env python3
"""Writes the default report templates under resources/Reports/.

Run from the repository root: python3 tools/report-render/make_default_templates.py
The output is committed; run again after changing a layout here.
"""
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "Reports")


def font(size=9, bold=False):
    f = {"size": size}
    if bold:
        f["bold"] = True
    return f


def text(name, left, top, width, height, value, size=9, bold=False, align="left", kind="staticText", border=None):
    c = {"type": kind, "name": name, "left": left, "top": top, "width": width, "height": height,
         "text": value, "font": font(size, bold), "color": "#000000", "align": align, "valign": "center",
         "wordWrap": True}
    if border:
        c["border"] = {"sides": border, "width": 0.02, "color": "#000000"}
    return c


def field(name, left, top, width, height, binding, source="field", size=9, bold=False, align="left", fmt=""):
    c = {"type": "fieldBox", "name": name, "left": left, "top": top, "width": width, "height": height,
         "source": source, "binding": binding, "font": font(size, bold), "color": "#000000", "align": align,
         "valign": "center", "wordWrap": True}
    if fmt:
        c["format"] = fmt
    return c


def section(kind, name, height, controls, can_grow=True):
    return {"kind": kind, "name": name, "height": height, "visible": True, "canGrow": can_grow,
            "canShrink": False, "newPageBefore": False, "controls": controls}


def report(title, width, length, margins, parameters, sections):
    left, top, right, bottom = margins
    return {"format": "vuziv-report", "version": 1, "unit": "cm", "title": title,
            "page": {"width": width, "length": length, "leftMargin": left, "rightMargin": right,
                     "topMargin": top, "bottomMargin": bottom},
            "background": {"image": "", "print": False},
            "parameters": [{"name": p, "value": ""} for p in parameters],
            "sections": sections}


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=2)
        f.write("\n")
    print("wrote", os.path.relpath(path))


# --- express waybills ------------------------------------------------------------------------

WAYBILL_PARAMS = ["寄件人姓名", "始发地", "寄件人单位名称", "寄件地址", "寄件邮编", "寄件人电话", "寄件人手机",
                  "收件人姓名", "目的地", "收件人单位名称", "收件人地址", "收件人邮编", "收件人电话", "收件人手机",
                  "备注"]


def waybill_template():
    # A common 230 mm x 127 mm courier form: sender on the left, receiver on the right, the
    # values printed into the form's boxes (the form carries its own labels).
    boxes = [
        ("寄件人姓名", 1.6, 2.3, 4.2, 0.7, 11),
        ("始发地", 7.2, 2.3, 3.8, 0.7, 11),
        ("寄件人单位名称", 1.6, 3.1, 9.4, 0.7, 10),
        ("寄件地址", 1.6, 3.9, 9.4, 1.4, 10),
        ("寄件人电话", 1.6, 5.5, 4.4, 0.7, 10),
        ("寄件人手机", 6.4, 5.5, 4.6, 0.7, 10),
        ("寄件邮编", 7.6, 6.3, 3.4, 0.7, 10),
        ("收件人姓名", 12.6, 2.3, 4.2, 0.7, 11),
        ("目的地", 17.6, 2.3, 4.4, 0.7, 11),
        ("收件人单位名称", 12.6, 3.1, 9.4, 0.7, 10),
        ("收件人地址", 12.6, 3.9, 9.4, 1.4, 10),
        ("收件人电话", 12.6, 5.5, 4.6, 0.7, 10),
        ("收件人手机", 17.4, 5.5, 4.6, 0.7, 10),
        ("收件人邮编", 18.6, 6.3, 3.4, 0.7, 10),
        ("备注", 1.6, 8.0, 9.4, 1.5, 10),
    ]
    controls = [field("fld_" + name, l, t, w, h, name, source="parameter", size=s) for name, l, t, w, h, s in boxes]
    # Forms with a barcode box get the waybill number as Code 128 there.
    controls.append({"type": "barcode", "name": "Barcode_运单号", "left": 12.6, "top": 7.9, "width": 7.0,
                     "height": 1.9, "symbology": "code128", "text": "", "source": "parameter",
                     "binding": "运单号", "showText": True, "font": font(9)})
    return report("快递单", 23.0, 12.7, (0, 0, 0, 0), WAYBILL_PARAMS + ["运单号"],
                  [section("reportHeader", "ReportHeader1", 12.7, controls, can_grow=False)])


def composite_template():
    return report("快递打印", 23.0, 12.7, (0, 0, 0, 0), [], [])


# --- sale-out bills --------------------------------------------------------------------------

BILL_PARAMS = ["Title", "CompanyName", "CompanyAddr"]

# (title, field, width weight, format, align, total)
BILL_COLUMNS = [
    ("商品编号", "FProductNo", 2.0, "", "left", False),
    ("商品名称", "FProductName", 4.6, "", "left", False),
    ("单位", "FUnitName", 1.0, "", "center", False),
    ("数量", "FNumber", 1.4, "0.##", "right", True),
    ("单价", "FPrice", 1.6, "0.00", "right", False),
    ("金额", "FAmount", 1.9, "0.00", "right", True),
    ("折扣率%", "FDiscountRate", 1.7, "0.##", "right", False),
    ("折后金额", "FDiscountAmount", 1.9, "0.00", "right", True),
    ("备注", "FNote", 3.0, "", "left", False),
]

LIST_COLUMNS = [
    ("单据编号", "FBillNo", 3.2, "", "left", False),
    ("日期", "FBillDate", 2.2, "yyyy-MM-dd", "center", False),
    ("客户", "FClientName", 3.4, "", "left", False),
    ("业务员", "FSaleEmpName", 1.8, "", "left", False),
    ("仓库", "FStorehouseName", 1.8, "", "left", False),
    ("快递", "FExpressName", 2.0, "", "left", False),
    ("快递单号", "FExpressNo", 2.6, "", "left", False),
    ("金额", "FFormAmount", 2.0, "0.00", "right", True),
]


def grid(columns, total_width, top, row_height, size, continued=""):
    weight = sum(c[2] for c in columns)
    cols = []
    used = 0.0
    for i, (title, fld, w, fmt, align, total) in enumerate(columns):
        width = round(total_width * w / weight, 2) if i < len(columns) - 1 else round(total_width - used, 2)
        used += width
        col = {"title": title, "field": fld, "width": width, "align": align}
        if fmt:
            col["format"] = fmt
        if total:
            col["total"] = True
        cols.append(col)
    g = {"type": "detailGrid", "name": "DetailGrid1", "left": 0, "top": top, "width": total_width,
            "height": row_height * 2, "columns": cols, "titleHeight": row_height, "rowHeight": row_height,
            "showTotals": True, "totalsTitle": "合计", "font": font(size),
            "border": {"sides": "LTRB", "width": 0.02, "color": "#000000"}}
    if continued:
        g["continuedText"] = continued
    return g


# Above the repeated column titles of a bill's continuation pages: whose bill goes on there.
CONTINUED = "单据编号：[#FBillNo#]　　客户：[#FClientName#]　　（续）"

HEAD_PAIRS = [
    ("单据编号：", "FBillNo", ""), ("日期：", "FBillDate", "yyyy-MM-dd"), ("业务员：", "FSaleEmpName", ""),
    ("客户：", "FClientName", ""), ("联系人：", "FClientContact", ""), ("电话：", "FClientPhone", ""),
    ("仓库：", "FStorehouseName", ""), ("快递：", "FExpressName", ""), ("快递单号：", "FExpressNo", ""),
]


def pair(label, fld, fmt, x, top, label_w, value_w, row, size):
    return [text("lbl_" + fld, round(x, 2), round(top, 2), label_w, row, label, size=size),
            field("fld_" + fld, round(x + label_w, 2), round(top, 2), round(value_w, 2), row, fld, size=size, fmt=fmt)]


def full_head(content, width, size, row, title_size, title_h, small):
    """A4: title, company name and address on lines of their own, fields in three columns."""
    head = [
        field("Title", 0, 0, content, title_h, "Title", source="parameter", size=title_size, bold=True, align="center"),
        field("CompanyName", 0, title_h, content, row, "CompanyName", source="parameter", size=size + 1,
              align="center"),
        text("StaticBoxAddr", 1.75, title_h + row, width - 5.5, row, "[#CompanyAddr#]", size=size - 1,
             align="center", kind="memoText"),
    ]
    y = title_h + 2 * row + 0.1
    col_w = content / 3.0
    label_w = 1.9 if not small else 1.7
    for i, (label, fld, fmt) in enumerate(HEAD_PAIRS):
        r, c = divmod(i, 3)
        head += pair(label, fld, fmt, c * col_w, y + r * row, label_w, col_w - label_w, row, size)
    head += pair("地址：", "FAddr", "", 0, y + 3 * row, label_w, content - label_w, row, size)
    return head


def compact_head(content, width, size, row, title_size, title_h, small):
    """Half and third sheets: the company name shares the title's line, the address has a thin
    line of its own (the bill window sets its width to the paper width - 5.5 cm and centres it
    there), and the fields sit in four columns on three lines, so that the first page keeps room
    for the goods."""
    title_h = 0.6 if small else 0.75
    addr_h = 0.4
    line = 0.45 if small else 0.55
    head = [
        field("Title", 0, 0, content, title_h, "Title", source="parameter", size=title_size - 1, bold=True,
              align="center"),
        field("CompanyName", 0, 0, round(content / 3.0, 2), title_h, "CompanyName", source="parameter", size=size,
              align="left"),
        text("StaticBoxAddr", 1.75, title_h, width - 5.5, addr_h, "[#CompanyAddr#]", size=size - 1.5,
             align="center", kind="memoText"),
    ]
    y = title_h + addr_h
    col_w = content / 4.0
    label_w = 1.6 if small else 1.8
    by_field = {fld: (label, fmt) for label, fld, fmt in HEAD_PAIRS}
    by_field["FAddr"] = ("地址：", "")
    # (field, column, columns spanned) per line; the client and the address get two columns.
    lines = [
        [("FBillNo", 0, 1), ("FBillDate", 1, 1), ("FSaleEmpName", 2, 1), ("FStorehouseName", 3, 1)],
        [("FClientName", 0, 2), ("FClientContact", 2, 1), ("FClientPhone", 3, 1)],
        [("FExpressName", 0, 1), ("FExpressNo", 1, 1), ("FAddr", 2, 2)],
    ]
    for r, fields in enumerate(lines):
        for fld, col, span in fields:
            label, fmt = by_field[fld]
            head += pair(label, fld, fmt, col * col_w, y + r * line, label_w, span * col_w - label_w, line, size)
    return head


def bill_template(title, width, length, style):
    """style: 'std' (A4), 'mid' (240 x 139), 'small' (240 x 93)."""
    small = style == "small"
    margin_lr = 1.0
    margin_tb = 0.6 if small else 0.8 if style == "mid" else 1.2
    content = round(width - 2 * margin_lr, 2)
    size = 9 if small else 10 if style == "mid" else 10.5
    row = 0.5 if small else 0.6 if style == "mid" else 0.7
    title_size = 13 if small else 15 if style == "mid" else 18
    title_h = 0.7 if small else 0.8 if style == "mid" else 1.1

    head = (compact_head if style in ("small", "mid") else full_head)(content, width, size, row, title_size, title_h,
                                                                          small)
    head_h = round(max(c["top"] + c["height"] for c in head) + 0.15, 2)

    detail = [grid(BILL_COLUMNS, content, 0, row, size - 0.5, continued=CONTINUED)]
    foot = [
        text("lbl_FFormAmount", 0, 0.1, 2.2, row, "单据金额：", size=size),
        field("fld_FFormAmount", 2.2, 0.1, 2.6, row, "FFormAmount", size=size, fmt="0.00"),
        text("lbl_FFormDiscountAmount", 5.0, 0.1, 2.2, row, "优惠金额：", size=size),
        field("fld_FFormDiscountAmount", 7.2, 0.1, 2.6, row, "FFormDiscountAmount", size=size, fmt="0.00"),
        text("lbl_FFormReceiveAmount", 10.0, 0.1, 2.2, row, "实收金额：", size=size),
        field("fld_FFormReceiveAmount", 12.2, 0.1, 2.6, row, "FFormReceiveAmount", size=size, fmt="0.00"),
        text("lbl_FFormNote", 0, 0.1 + row, 2.2, row, "备注：", size=size),
        field("fld_FFormNote", 2.2, 0.1 + row, round(content - 7.2, 2), row, "FFormNote", size=size),
        text("lbl_FBillName", round(content - 4.8, 2), 0.1 + row, 1.6, row, "制单：", size=size),
        field("fld_FBillName", round(content - 3.2, 2), 0.1 + row, 3.2, row, "FBillName", size=size),
    ]
    page_no = text("PageNo", 0, 0, 4.0, 0.5, "第[#PageNumber#]页/共[#PageCount#]页", size=8, kind="memoText")
    return report(title, width, length, (margin_lr, margin_tb, margin_lr, margin_tb), BILL_PARAMS, [
        section("reportHeader", "ReportHeader1", head_h, head),
        section("reportHeader", "DetailSection", row * 2, detail),
        section("reportFooter", "ReportFooter1", round(0.2 + 2 * row, 2), foot),
        section("pageFooter", "PageFooter1", 0.5, [page_no], can_grow=False),
    ])


def list_template(title):
    width, length, margin = 21.0, 29.7, 1.0
    content = width - 2 * margin
    head = [
        field("Title", 0, 0, content, 1.1, "Title", source="parameter", size=18, bold=True, align="center"),
        field("CompanyName", 0, 1.1, content, 0.7, "CompanyName", source="parameter", size=11, align="center"),
        text("StaticBoxAddr", 1.75, 1.8, width - 5.5, 0.6, "[#CompanyAddr#]", size=9, align="center",
             kind="memoText"),
    ]
    page_no = text("PageNo", 0, 0, 4.0, 0.5, "第[#PageNumber#]页/共[#PageCount#]页", size=8, kind="memoText")
    return report(title, width, length, (margin, 1.2, margin, 1.2), BILL_PARAMS, [
        section("reportHeader", "ReportHeader1", 2.6, head),
        section("reportHeader", "DetailSection", 1.4, [grid(LIST_COLUMNS, content, 0, 0.7, 9.5)]),
        section("pageFooter", "PageFooter1", 0.5, [page_no], can_grow=False),
    ])


def main():
    write("Express/template/ReportMain.grf", composite_template())
    write("Express/template/template.grf", waybill_template())
    for base, title in (("出货单", "出货单"), ("销售退货单", "销售退货单")):
        write(f"Bill/{base}(标准).grf", bill_template(title, 21.0, 29.7, "std"))
        write(f"Bill/{base}(中).grf", bill_template(title, 24.0, 13.9, "mid"))
        write(f"Bill/{base}(小).grf", bill_template(title, 24.0, 9.3, "small"))
        write(f"Bill/{base}.grf", bill_template(title, 21.0, 29.7, "std"))
    write("Bill/出货单列表.grf", list_template("出货单列表"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
