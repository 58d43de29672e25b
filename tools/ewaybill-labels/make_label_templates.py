#!/usr/bin/env python3
"""Writes the standard electronic waybill label templates into resources/Reports/Express/labels/:
76 x 130 mm and 100 x 180 mm thermal labels, one section per label. Every value is a [#name#]
placeholder the label printer fills per parcel: the waybill number as Code 128 and as text, the
routing texts (大头笔 large, 三段码, 集包地), receiver and sender blocks, the goods and the
shop's own area. Run it again after changing a layout; the files it writes are committed."""
import json
import os
import sys


def text(name, value, left, top, width, height, size=9, bold=False, align="left", valign="center", wrap=True):
    return {"type": "memoText", "name": name, "left": left, "top": top, "width": width, "height": height,
            "text": value, "font": {"size": size, "bold": bold}, "color": "#000000", "align": align,
            "valign": valign, "wordWrap": wrap}


def line(name, top, width):
    return {"type": "line", "name": name, "left": 0, "top": top, "width": width, "height": 0,
            "border": {"sides": "", "width": 0.03, "color": "#000000"}}


def box(name, left, top, width, height):
    return {"type": "box", "name": name, "left": left, "top": top, "width": width, "height": height,
            "border": {"sides": "LTRB", "width": 0.03, "color": "#000000"}}


def label(width_mm, length_mm, scale):
    """One label: rows from top to bottom, heights grow with the paper (scale 1 = 76 x 130)."""
    margin = 0.2
    w = width_mm / 10 - 2 * margin
    s = scale
    y = 0.0
    ctl = []
    ctl.append(text("txt_company", "[#快递公司#]", 0, y, w * 0.55, 0.7 * s, 12, True))
    ctl.append(text("txt_printed", "[#打印时间#]", w * 0.55, y, w * 0.45, 0.7 * s, 7, False, "right"))
    y += 0.75 * s
    ctl.append(line("ln_top", y, w))
    # The routing text is what the sorting centre reads from afar: as large as the width allows.
    ctl.append(text("txt_sortation", "[#大头笔#]", 0, y + 0.05, w, 1.3 * s, 24, True, "center"))
    y += 1.4 * s
    ctl.append(text("txt_route", "[#三段码#]", 0, y, w * 0.62, 0.9 * s, 18, True, "left"))
    ctl.append(text("txt_consolidation", "[#集包地#]", w * 0.62, y, w * 0.38, 0.9 * s, 9, False, "right"))
    y += 0.95 * s
    ctl.append(line("ln_route", y, w))
    ctl.append({"type": "barcode", "name": "bar_waybill", "left": 0.3, "top": y + 0.15, "width": w - 0.6,
                "height": 1.5 * s, "symbology": "code128", "text": "[#运单号#]", "showText": False,
                "font": {"size": 9}})
    y += 1.7 * s
    ctl.append(text("txt_waybill", "运单号 [#运单号#]", 0, y, w, 0.6 * s, 12, True, "center"))
    y += 0.65 * s
    ctl.append(line("ln_receiver", y, w))
    ctl.append(text("lbl_receiver", "收", 0, y + 0.1, 0.7, 0.7, 14, True, "center"))
    ctl.append(text("txt_receiver", "[#收件人#]  [#收件人电话#]", 0.8, y + 0.05, w - 0.8, 0.6 * s, 11, True))
    ctl.append(text("txt_receiver_addr", "[#收件地址#]", 0.8, y + 0.05 + 0.6 * s, w - 0.8, 1.1 * s, 10, False, "left", "top"))
    y += 1.8 * s
    ctl.append(line("ln_sender", y, w))
    ctl.append(text("lbl_sender", "寄", 0, y + 0.1, 0.7, 0.7, 12, True, "center"))
    ctl.append(text("txt_sender", "[#寄件人#]  [#寄件人电话#]", 0.8, y + 0.05, w - 0.8, 0.5 * s, 9))
    ctl.append(text("txt_sender_addr", "[#寄件地址#]", 0.8, y + 0.05 + 0.5 * s, w - 0.8, 0.8 * s, 8, False, "left", "top"))
    y += 1.4 * s
    ctl.append(line("ln_goods", y, w))
    ctl.append(text("txt_goods", "物品：[#商品#]", 0, y + 0.05, w, 1.1 * s, 8, False, "left", "top"))
    y += 1.2 * s
    # The shop's own area at the foot of the label.
    rest = length_mm / 10 - 2 * margin - y - 0.05
    ctl.append(box("box_shop", 0, y, w, rest))
    ctl.append(text("txt_shop", "[#店铺#]", 0.1, y + 0.05, w - 0.2, 0.55 * s, 9, True))
    ctl.append(text("txt_orders", "订单号：[#订单号#]", 0.1, y + 0.05 + 0.55 * s, w - 0.2, rest - 0.15 - 0.55 * s, 7,
                    False, "left", "top"))
    return {
        "format": "vuziv-report", "version": 1, "unit": "cm",
        "title": "电子面单 %d×%d" % (width_mm, length_mm),
        "page": {"width": width_mm / 10, "length": length_mm / 10, "leftMargin": margin, "rightMargin": margin,
                 "topMargin": margin, "bottomMargin": margin},
        "parameters": [],
        "sections": [{"kind": "reportHeader", "name": "Label", "height": length_mm / 10 - 2 * margin,
                      "visible": True, "canGrow": False, "canShrink": False, "newPageBefore": False,
                      "controls": ctl}],
    }


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    out = os.path.join(root, "resources", "Reports", "Express", "labels")
    os.makedirs(out, exist_ok=True)
    for (w, l, scale) in [(76, 130, 1.0), (100, 180, 1.38)]:
        path = os.path.join(out, "%dx%d.grf" % (w, l))
        with open(path, "w", encoding="utf-8") as f:
            json.dump(label(w, l, scale), f, ensure_ascii=False, indent=1)
            f.write("\n")
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
