#!/usr/bin/env python3
"""Writes the starting waybill templates of the common couriers into
resources/Reports/Express/template/starters/: real form sizes, the fifteen print values where
such forms carry them, the waybill number as a Code 128 barcode, plain boxes and labels.
Run it again after changing a layout; the files it writes are committed."""
import json
import os
import sys

FIELDS = ["寄件人姓名", "始发地", "寄件人单位名称", "寄件地址", "寄件邮编", "寄件人电话", "寄件人手机",
          "收件人姓名", "目的地", "收件人单位名称", "收件人地址", "收件人邮编", "收件人电话", "收件人手机", "备注"]


def label(name, text, left, top, width, height=0.6, size=8, bold=False):
    return {"type": "staticText", "name": name, "left": left, "top": top, "width": width, "height": height,
            "text": text, "font": {"size": size, "bold": bold}, "color": "#000000", "align": "left",
            "valign": "center", "wordWrap": False}


def field(param, left, top, width, height=0.6, size=10, valign="center"):
    return {"type": "fieldBox", "name": "fld_" + param, "left": left, "top": top, "width": width,
            "height": height, "source": "parameter", "binding": param, "font": {"size": size},
            "color": "#000000", "align": "left", "valign": valign, "wordWrap": True}


def box(name, left, top, width, height):
    return {"type": "box", "name": name, "left": left, "top": top, "width": width, "height": height,
            "border": {"sides": "LTRB", "width": 0.03, "color": "#000000"}}


def line(name, left, top, width):
    return {"type": "line", "name": name, "left": left, "top": top, "width": width, "height": 0,
            "border": {"sides": "", "width": 0.02, "color": "#000000"}}


def party(prefix, who, left, top, width, height, fields):
    """A sender or receiver block: a framed box with its rows of labels and values."""
    name, city, company, addr, code, tel, mobile = fields
    half = (width - 0.4) / 2
    ctl = [box("box_" + prefix, left, top, width, height),
           label("lbl_" + prefix, who, left + 0.15, top + 0.1, 3.0, 0.6, 10, True),
           line("ln_" + prefix, left, top + 0.8, width)]
    y = top + 0.95
    ctl += [label("lbl_%s_name" % prefix, "姓名", left + 0.2, y, 1.2), field(name, left + 1.4, y, half - 1.3, 0.7, 11),
            label("lbl_%s_city" % prefix, "始发地" if prefix == "send" else "目的地", left + half + 0.3, y, 1.3),
            field(city, left + half + 1.6, y, half - 1.4, 0.7, 11)]
    y += 0.8
    ctl += [label("lbl_%s_company" % prefix, "单位", left + 0.2, y, 1.2), field(company, left + 1.4, y, width - 1.6)]
    y += 0.7
    wide = width > 15   # a full-width block puts telephone, mobile and postcode on one row
    addr_h = height - (y - top) - (0.85 if wide else 1.55)
    ctl += [label("lbl_%s_addr" % prefix, "地址", left + 0.2, y, 1.2),
            field(addr, left + 1.4, y + 0.05, width - 1.6, addr_h - 0.1, 10, "top")]
    y += addr_h
    third = (width - 0.4) / 3
    col = third if wide else half
    ctl += [label("lbl_%s_tel" % prefix, "电话", left + 0.2, y, 1.2), field(tel, left + 1.4, y, col - 1.3),
            label("lbl_%s_mobile" % prefix, "手机", left + col + 0.3, y, 1.3),
            field(mobile, left + col + 1.6, y, col - 1.4)]
    if wide:
        ctl += [label("lbl_%s_code" % prefix, "邮编", left + 2 * col + 0.3, y, 1.3),
                field(code, left + 2 * col + 1.6, y, col - 1.4)]
    else:
        y += 0.7
        ctl += [label("lbl_%s_code" % prefix, "邮编", left + 0.2, y, 1.2), field(code, left + 1.4, y, half - 1.3)]
    return ctl


SENDER = FIELDS[0:7]
RECEIVER = [FIELDS[7], FIELDS[8], FIELDS[9], FIELDS[10], FIELDS[11], FIELDS[12], FIELDS[13]]


def header(title, width):
    return [label("lbl_title", title, 0.6, 0.35, 8.0, 1.0, 15, True),
            label("lbl_waybill", "运单号", width - 10.4, 0.55, 1.4, 0.6, 9),
            {"type": "barcode", "name": "Barcode_运单号", "left": width - 9.0, "top": 0.15, "width": 8.4,
             "height": 1.6, "symbology": "code128", "text": "", "source": "parameter", "binding": "运单号",
             "showText": True, "font": {"size": 9}}]


def footer(left, top, width, height):
    half = (width - 0.3) / 2
    return [box("box_note", left, top, half, height),
            label("lbl_note", "备注", left + 0.15, top + 0.1, 2.0, 0.6, 10, True),
            field(FIELDS[14], left + 0.2, top + 0.75, half - 0.4, height - 0.9),
            box("box_sign", left + half + 0.3, top, half, height),
            label("lbl_sign", "收件人签名：", left + half + 0.45, top + 0.1, 3.0, 0.6, 9),
            label("lbl_date", "日期：      年    月    日", left + half + 0.45, top + height - 0.8, 5.5, 0.6, 9)]


def side_by_side(title, width, length):
    """Sender on the left, receiver on the right: the usual 230 x 127 mm form."""
    col = (width - 1.4) / 2
    body_h = length * 0.5
    ctl = header(title, width)
    ctl += party("send", "寄件人", 0.5, 2.0, col, body_h, SENDER)
    ctl += party("recv", "收件人", 0.9 + col, 2.0, col, body_h, RECEIVER)
    top = 2.0 + body_h + 0.3
    ctl += footer(0.5, top, width - 1.0, length - top - 0.4)
    return ctl


def stacked(title, width, length):
    """Receiver above the sender, both full width: the taller forms."""
    ctl = header(title, width)
    recv_h = length * 0.3
    send_h = length * 0.28
    ctl += party("recv", "收件人", 0.5, 2.0, width - 1.0, recv_h, RECEIVER)
    ctl += party("send", "寄件人", 0.5, 2.2 + recv_h, width - 1.0, send_h, SENDER)
    top = 2.4 + recv_h + send_h
    ctl += footer(0.5, top, width - 1.0, length - top - 0.3)
    return ctl


STARTERS = [  # file name, title on the form, width and length in cm, layout
    ("中通", "中通快递 运单", 23.0, 12.7, side_by_side),
    ("圆通", "圆通速递 运单", 23.0, 12.7, side_by_side),
    ("申通", "申通快递 运单", 23.0, 12.7, side_by_side),
    ("韵达", "韵达快递 运单", 23.0, 12.7, side_by_side),
    ("顺丰", "顺丰速运 运单", 21.6, 14.0, stacked),
    ("邮政EMS", "邮政 EMS 特快专递", 23.0, 12.7, side_by_side),
    ("百世", "百世快递 运单", 23.0, 12.7, side_by_side),
    ("极兔", "极兔速递 运单", 21.0, 14.0, stacked),
]


def template(title, width, length, layout):
    params = [{"name": n, "value": ""} for n in FIELDS] + [{"name": "运单号", "value": ""}]
    return {"format": "vuziv-report", "version": 1, "unit": "cm", "title": title,
            "page": {"width": width, "length": length, "leftMargin": 0, "rightMargin": 0, "topMargin": 0,
                     "bottomMargin": 0},
            "background": {"image": "", "print": False},
            "parameters": params,
            "sections": [{"kind": "reportHeader", "name": "ReportHeader1", "height": length, "visible": True,
                          "canGrow": False, "canShrink": False, "newPageBefore": False,
                          "controls": layout(title, width, length)}]}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    out = os.path.join(root, "resources", "Reports", "Express", "template", "starters")
    os.makedirs(out, exist_ok=True)
    for name, title, width, length, layout in STARTERS:
        with open(os.path.join(out, name + ".grf"), "w", encoding="utf-8") as f:
            json.dump(template(title, width, length, layout), f, ensure_ascii=False, indent=2)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
