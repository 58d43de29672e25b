#!/usr/bin/env bash
# Makes the pictures of the picture help window (图解帮助) in resources/Help:
#   淘宝订单.png          the workbench's 待发货 tab with numbered call-outs of the order → waybill
#                        → shipment → bill workflow;
#   自定义字段设置.png     the fields a waybill template can print.
# Input: the 待发货 screenshot that tools/workbench-shots takes (workbench-tab1.png, 1360x860).
# Needs ImageMagick and the WenQuanYi Micro Hei font (both installed by tools/install-deps.sh).
# Usage: make_help_pictures.sh SHOTS_DIR [OUT_DIR]
set -euo pipefail
shots=$1
out=${2:-$(dirname "$0")/../../resources/Help}
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc

# Call-outs: number, x, y of the control they point at.
callouts=(
  "1 36 25"     # 店铺设置
  "2 100 25"    # 订单下载
  "3 141 152"   # 待发货
  "4 60 222"    # order grid
  "5 175 110"   # express company
  "6 393 110"   # waybill number
  "7 706 110"   # 打印 / 预览
  "8 837 110"   # 保存
  "9 922 110"   # 淘宝发货
  "10 330 25"   # 出货单打印
  "11 1306 740" # receiver panel 修改
)
legend=(
  "① 店铺设置：在淘宝授权页登陆卖家账号（可勾选“记住登陆”）。"
  "② 订单下载：选择时间范围和订单状态，下载全部页的订单。"
  "③ 待发货：买家已付款、等待发货的订单都在这里。"
  "④ 选择订单：Ctrl 单击加选或取消，Shift 单击选中一段，Ctrl+A 全选；单击列标题排序，拖动分隔线调列宽。"
  "⑤ 选择快递公司：单击箭头在列表中选，或输入名称、代码后按回车。"
  "⑥ 输入第一张快递单号，其余订单按列表顺序和“单号递增倒数位”自动递增。"
  "⑦ 打印 / 预览：按快递模板打印快递单，打印后记录快递单号。"
  "⑧ 保存：手工修改的快递单号保存到订单。"
  "⑨ 淘宝发货：把快递公司和单号提交到淘宝，订单转到“已发货”。"
  "⑩ 出货单打印：打印出货单随包裹寄出（MariaDB 账套先点“生成发货单”；SQLite 账套打印订单的发货清单）。"
  "⑪ 收货信息：核对或修改收货人、电话和地址。"
)

draw=()
for c in "${callouts[@]}"; do
  read -r n x y <<<"$c"
  draw+=(-fill '#d62728' -stroke white -strokewidth 2 -draw "circle $((x + 18)),$((y - 14)) $((x + 30)),$((y - 14))")
  draw+=(-stroke none -fill white -pointsize 15 -annotate "+$((x + (n < 10 ? 13 : 9)))+$((y - 9))" "$n")
done

text=$(printf '%s\n' "${legend[@]}")
convert "$shots/workbench-tab1.png" -font "$font" "${draw[@]}" \
  -background white -gravity north -splice 0x56 \
  -fill '#1f4e79' -pointsize 26 -annotate +0+12 "淘宝快递订单使用帮助：下载 → 快递单 → 发货 → 出货单" \
  -gravity southwest -background '#fff8e1' -splice 0x390 \
  -fill black -pointsize 19 -interline-spacing 8 -annotate +24+18 "$text" \
  "$out/淘宝订单.png"

fields=(
  "寄件人姓名	公司信息的联系人"
  "始发地	（订单行为空；快递记录的寄件城市）"
  "寄件人单位名称	公司名称"
  "寄件地址	公司地址"
  "寄件邮编	公司邮编"
  "寄件人电话	公司电话"
  "寄件人手机	公司手机"
  "收件人姓名	订单的收货人"
  "目的地	收货省 + 市 + 区"
  "收件人单位名称	订单的收货人"
  "收件人地址	完整收货地址"
  "收件人邮编	收货邮编"
  "收件人电话	收货人电话"
  "收件人手机	收货人手机"
  "备注	快递备注"
)
rows=()
y=150
for f in "${fields[@]}"; do
  IFS=$'\t' read -r name from <<<"$f"
  rows+=(-fill black -annotate "+60+$y" "[#$name#]" -fill '#555555' -annotate "+420+$y" "$from")
  y=$((y + 38))
done
convert -size 1000x$((y + 90)) xc:white -font "$font" \
  -fill '#1f4e79' -pointsize 28 -annotate +40+60 "自定义设置：快递单模板可以打印的字段" \
  -fill '#333333' -pointsize 18 -annotate +40+100 "在“快递模板设计”中插入文本，写入下面的字段名（含 [# 和 #]），打印时换成订单的内容：" \
  -pointsize 20 "${rows[@]}" \
  -fill '#333333' -pointsize 18 -annotate "+40+$((y + 30))" "寄件人的内容来自“公司信息”，请先在 文件 → 公司信息 中填好。" \
  "$out/自定义字段设置.png"
echo "wrote $out/淘宝订单.png and $out/自定义字段设置.png"
