#!/usr/bin/env python3
"""Writes the sample shop of fake-taobao (resources/fake-taobao/sample-shop.json): two sellers, a few
hundred trades in every status with one to four lines each, Chinese receivers and addresses,
buyer messages with quotes and backslashes, 19-digit trade ids, logistics companies with their
waybill number patterns, one filled and one empty address book. The output is the same on
every run (fixed random seed).

Usage: make-sample-shop.py [OUT]
"""
import datetime
import json
import random
import sys

rng = random.Random(20261201)
BASE = datetime.datetime(2026, 12, 1, 0, 0, 0)   # "relative_to": moved to the server's today

SELLERS = [
    {
        'access_token': '6201demo0seller0one0000000000000000000001',
        'user': {
            'user_id': 2207612345, 'uid': 'e4c1a7f0b2d94c1e8a6f3b5d7c9e1a20', 'nick': '博士软件旗舰店',
            'sex': 'm', 'created': '2012-03-15 10:21:09', 'last_visit': '2026-11-30 21:05:44',
            'birthday': '1985-06-18', 'type': 'B', 'alipay_account': 'boshi-shop@example.com',
            'alipay_no': '20880123456789012', 'email': 'boshi-shop@example.com', 'vertical_market': '1',
            'location': {'zip': '310012', 'address': '文三路 478 号华星时代广场 A 座 1205 室', 'city': '杭州市',
                         'state': '浙江省', 'country': '中国', 'district': '西湖区'},
        },
        'addresses': [
            {'contact_id': 50011, 'contact_name': '王建国', 'province': '浙江省', 'city': '杭州市', 'country': '西湖区',
             'addr': '文三路 478 号华星时代广场 A 座 1205 室', 'zip_code': '310012', 'phone': '0571-88123456',
             'mobile_phone': '13905712345', 'seller_company': '杭州博士软件有限公司', 'memo': '',
             'area_id': 330106, 'send_def': True, 'get_def': True, 'cancel_def': True},
            {'contact_id': 50012, 'contact_name': '李秀英', 'province': '浙江省', 'city': '杭州市', 'country': '余杭区',
             'addr': '仓前街道良睦路 1399 号 3 号仓库', 'zip_code': '311121', 'phone': '',
             'mobile_phone': '13758123456', 'seller_company': '杭州博士软件有限公司', 'memo': '退货仓',
             'area_id': 330110, 'send_def': False, 'get_def': False, 'cancel_def': False},
        ],
    },
    {
        'access_token': '6201demo0seller0two0000000000000000000002',
        'user': {
            'user_id': 3301987654, 'uid': '7b2e9d4c6a1f4e3b9c8d2a5f1e7b3c46', 'nick': '小桥茶叶铺',
            'sex': 'f', 'created': '2016-08-02 09:00:00', 'last_visit': '2026-11-29 08:45:12',
            'birthday': '1990-01-09', 'type': 'C', 'alipay_account': '13812345678',
            'alipay_no': '20880987654321098', 'email': 'xiaoqiao.tea@example.com', 'vertical_market': '0',
            'location': {'zip': '355200', 'address': '城关镇茶都大道 88 号', 'city': '宁德市',
                         'state': '福建省', 'country': '中国', 'district': '福鼎市'},
        },
        'addresses': [],
    },
]

COMPANIES = [
    (1, 'POST', '中国邮政', '^([GA]|[KQ]|[PH]|[RC]|[EL]|[VA])[0-9A-Z]{11}$|^[0-9]{13}$'),
    (2, 'EMS', 'EMS', '^[A-Z]{2}[0-9]{9}[A-Z]{2}$|^(10|11)[0-9]{11}$|^(50|51)[0-9]{11}$|^(95|97)[0-9]{11}$'),
    (505, 'SF', '顺丰速运', '^[0-9]{12}$|^SF[0-9]{13}$'),
    (101, 'YTO', '圆通速递', '^[A-Za-z0-9]{2}[0-9]{10}$|^[A-Za-z0-9]{2}[0-9]{8}$|^(YT)[0-9]{13}$'),
    (500, 'ZTO', '中通快递', '^((118|128|218|318|418|518|618|680|688|718|738|751|752|753|755|758|761|762|768|778|780|788|789|798|828|880|881|882|883|884|885|886|887|888|889|898)[0-9]{9})$|^((2008|2010|8050|7518)[0-9]{8})$|^((36|37|53|73|75|76|78)[0-9]{10})$'),
    (100, 'STO', '申通快递', '^(268|888|588|688|368|468|568|668|768|868|968)[0-9]{9}$|^(11|22)[0-9]{10}$|^(77)[0-9]{11}$'),
    (102, 'YUNDA', '韵达快递', '^[0-9]{13}$|^(10|11|12|13|14|15|16|17|19|18|50|55|58|80|88|66|31|77|39)[0-9]{11}$'),
    (502, 'HTKY', '百世快递', '^((A|B|D|E)[0-9]{12})$|^(BXA[0-9]{10})$|^(K8[0-9]{11})$|^(02[0-9]{11})$|^(000[0-9]{10})$|^(C0000[0-9]{8})$|^((21|22|23|24|25|26|27|28|29|30|31|32|33|34|35|36|37|38|39|61|63)[0-9]{10})$|^((50|51)[0-9]{12})$|^7[0-9]{13}$|^6[0-9]{13}$|^58[0-9]{14}$'),
    (5000000110730, 'DBKD', '德邦快递', '^[0-9]{8,10}$|^DPK[0-9]{12}$'),
    (5000000000010, 'JD', '京东快递', '^JD[0-9A-Z]{13}$|^VA[0-9]{11}$'),
    (-1, 'OTHER', '其他', ''),
]

SURNAMES = '王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈'
GIVEN = ['伟', '芳', '娜', '秀英', '敏', '静', '丽', '强', '磊', '军', '洋', '勇', '艳', '杰', '娟', '涛', '明', '超',
         '秀兰', '霞', '平', '刚', '桂英', '晓东', '雪梅', '志强', '海燕', '欣怡', '子涵', '浩然']
PLACES = [
    ('北京', '北京市', ['朝阳区', '海淀区', '东城区', '丰台区'], '100'),
    ('上海', '上海市', ['浦东新区', '徐汇区', '静安区', '闵行区'], '200'),
    ('广东省', '广州市', ['天河区', '越秀区', '番禺区'], '510'),
    ('广东省', '深圳市', ['南山区', '福田区', '宝安区'], '518'),
    ('浙江省', '杭州市', ['西湖区', '滨江区', '拱墅区'], '310'),
    ('江苏省', '南京市', ['玄武区', '鼓楼区', '江宁区'], '210'),
    ('四川省', '成都市', ['武侯区', '锦江区', '高新区'], '610'),
    ('湖北省', '武汉市', ['洪山区', '江汉区', '武昌区'], '430'),
    ('陕西省', '西安市', ['雁塔区', '碑林区'], '710'),
    ('新疆维吾尔自治区', '乌鲁木齐市', ['天山区', '沙依巴克区'], '830'),
]
STREETS = ['中山路', '人民大道', '解放路', '建设北路', '文化街', '长江路', '和平里', '科技园南区', '学府路', '花园新村']

PRODUCTS = {
    '博士软件旗舰店': [
        ('博士财务软件 标准版 单机授权', '129.00', 520001001), ('进销存管理系统 网络版 5 用户', '899.00', 520001002),
        ('条码打印机 热敏 80mm', '368.00', 520001003), ('快递面单纸 100×180 500张/卷', '45.50', 520001004),
        ('收银钱箱 五格四币', '158.00', 520001005), ('USB 扫码枪 有线', '89.90', 520001006),
    ],
    '小桥茶叶铺': [
        ('福鼎白茶 白毫银针 2024 年 100g', '268.00', 630002001), ('白牡丹 饼茶 357g', '198.00', 630002002),
        ('寿眉 老白茶 散装 250g', '88.00', 630002003), ('茶具套装 青花瓷 盖碗', '139.00', 630002004),
        ('安吉白茶 明前特级 50g', '156.00', 630002005),
    ],
}
SKUS = ['颜色分类:白色', '规格:标准装', '颜色分类:黑色;尺码:L', '包装:礼盒装', '净含量:100g', '']

MESSAGES = ['', '', '', '请尽快发货，谢谢！', '麻烦发"顺丰"，急用', '送人的，不要放发票',
            '地址写的是C:\\收货\\前台，放前台就行', '要"白色"的！不要黑色\\灰色', "包装好一点，别压坏了 it's a gift",
            '周末不在家，请工作日送达', '备注: 开发票 抬头"杭州某某有限公司"']
MEMOS = ['', '', '', '老客户，送小样', '已电话确认地址', '改为顺丰，补运费 12 元']

STATUSES = [('WAIT_BUYER_PAY', 24), ('TRADE_NO_CREATE_PAY', 6), ('WAIT_SELLER_SEND_GOODS', 70),
            ('SELLER_CONSIGNED_PART', 6), ('WAIT_BUYER_CONFIRM_GOODS', 48), ('TRADE_BUYER_SIGNED', 10),
            ('TRADE_FINISHED', 80), ('TRADE_CLOSED', 26), ('TRADE_CLOSED_BY_TAOBAO', 14)]


def ts(t):
    return t.strftime('%Y-%m-%d %H:%M:%S')


def money(x):
    return f'{x:.2f}'


def make_trades():
    trades = []
    tid_base = 3_981_204_557_000_000_000
    oid_base = 3_981_204_557_100_000_000
    n = 0
    for status, count in STATUSES:
        for _ in range(count):
            n += 1
            seller = SELLERS[0] if rng.random() < 0.7 else SELLERS[1]
            nick = seller['user']['nick']
            state, city, districts, zip3 = rng.choice(PLACES)
            district = rng.choice(districts)
            created = BASE - datetime.timedelta(days=rng.randint(0, 75), seconds=rng.randint(0, 86399))
            tid = tid_base + n * 7919 + rng.randint(0, 999)
            lines = []
            total = 0.0
            for k in range(rng.choice([1, 1, 1, 2, 2, 3, 4])):
                title, price, num_iid = rng.choice(PRODUCTS[nick])
                num = rng.choice([1, 1, 1, 2, 3, 5])
                line_total = float(price) * num
                discount = rng.choice([0, 0, 0, 5, 10]) if line_total > 50 else 0
                adjust = rng.choice([0, 0, 0, -2.5, 3])
                payment = line_total - discount + adjust
                total += line_total
                lines.append({
                    'oid': oid_base + n * 100 + k, 'num': num, 'payment': money(payment),
                    'refund_status': 'NO_REFUND' if status != 'TRADE_CLOSED' else rng.choice(['NO_REFUND', 'SUCCESS']),
                    'seller_type': 'B' if nick == '博士软件旗舰店' else 'C', 'seller_rate': status == 'TRADE_FINISHED',
                    'buyer_rate': status == 'TRADE_FINISHED' and rng.random() < 0.6,
                    'status': status, 'num_iid': num_iid, 'adjust_fee': money(adjust), 'pic_path':
                    f'https://img.example.com/bao/uploaded/i{num_iid % 4}/{num_iid}.jpg',
                    'total_fee': money(line_total), 'discount_fee': money(discount), 'title': title, 'price': price,
                    'sku_properties_name': rng.choice(SKUS), 'outer_iid': f'HH-{num_iid % 100000:05d}',
                    'iid': str(num_iid), 'sku_id': str(num_iid * 10 + k), 'item_meal_name': '',
                })
            post_fee = rng.choice([0, 0, 8, 10, 12, 15])
            discount = sum(float(l['discount_fee']) for l in lines)
            adjust = sum(float(l['adjust_fee']) for l in lines)
            payment = total - discount + adjust + post_fee
            paid = status not in ('WAIT_BUYER_PAY', 'TRADE_NO_CREATE_PAY')
            pay_time = created + datetime.timedelta(minutes=rng.randint(1, 90))
            surname = rng.choice(SURNAMES)
            receiver = surname + rng.choice(GIVEN)
            if n % 37 == 0:
                receiver = "O'Neil " + surname   # a quote in a name
            trade = {
                'tid': tid, 'sid': str(tid), 'num': sum(l['num'] for l in lines), 'num_iid': lines[0]['num_iid'],
                'title': lines[0]['title'], 'type': rng.choice(['fixed', 'fixed', 'fixed', 'auction', 'step']),
                'status': status, 'seller_nick': nick,
                'buyer_nick': rng.choice(['tb', '小', '阿', 'jane_', '快乐的']) + rng.choice(SURNAMES) + str(rng.randint(1, 9999)),
                'created': ts(created), 'modified': ts(created + datetime.timedelta(hours=rng.randint(1, 72))),
                'payment': money(payment), 'total_fee': money(total), 'discount_fee': money(discount),
                'adjust_fee': money(adjust), 'post_fee': money(post_fee), 'received_payment':
                money(payment) if status in ('TRADE_FINISHED',) else '0.00', 'price': lines[0]['price'],
                'cod_fee': '0.00', 'cod_status': 'NEW_CREATED', 'shipping_type': rng.choice(['express', 'express', 'post', 'ems', 'free']),
                'point_fee': rng.choice([0, 0, 0, 100, 250]), 'real_point_fee': 0, 'buyer_obtain_point_fee': rng.choice([0, 12, 36]),
                'commission_fee': '0.00', 'seller_rate': status == 'TRADE_FINISHED', 'buyer_rate': status == 'TRADE_FINISHED',
                'pic_path': lines[0]['pic_path'],
                'receiver_name': receiver, 'receiver_state': state, 'receiver_city': city, 'receiver_district': district,
                'receiver_address': f'{rng.choice(STREETS)}{rng.randint(1, 999)}号{rng.randint(1, 30)}栋{rng.randint(101, 2808)}室',
                'receiver_zip': zip3 + f'{rng.randint(0, 999):03d}',
                'receiver_mobile': f'1{rng.choice([3, 5, 7, 8, 9])}{rng.randint(0, 999999999):09d}',
                'receiver_phone': rng.choice(['', '', f'0{rng.randint(10, 999)}-{rng.randint(1000000, 89999999)}']),
                'buyer_message': rng.choice(MESSAGES), 'seller_memo': rng.choice(MEMOS),
            }
            if paid:
                trade['pay_time'] = ts(pay_time)
            if status in ('TRADE_FINISHED', 'TRADE_CLOSED', 'TRADE_CLOSED_BY_TAOBAO'):
                trade['end_time'] = ts(pay_time + datetime.timedelta(days=rng.randint(1, 12)))
            if status in ('WAIT_BUYER_CONFIRM_GOODS', 'TRADE_BUYER_SIGNED', 'TRADE_FINISHED', 'SELLER_CONSIGNED_PART'):
                trade['consign_time'] = ts(pay_time + datetime.timedelta(hours=rng.randint(2, 48)))
            trade['orders'] = lines
            trades.append(trade)
    trades.sort(key=lambda t: t['created'])
    return trades


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'resources/fake-taobao/sample-shop.json'
    data = {
        'app': {'key': '40917263', 'secret': '5c1e0b7a93d24f68a0e7b3c912d4f5e6', 'name': 'VuzIV 淘宝订单助手'},
        'relative_to': ts(BASE),
        'sellers': SELLERS,
        'logistics_companies': [{'id': i, 'code': c, 'name': n, 'reg_mail_no': r} for i, c, n, r in COMPANIES],
        'trades': make_trades(),
        # Failures injected by the data: calls that match "method" (and "tid" when given) answer "error".
        'failures': [],
    }
    # Pretty at the top, one line per trade: small, and a changed trade is a one-line diff.
    def compact(v):
        return json.dumps(v, ensure_ascii=False, separators=(',', ':'))
    with open(out, 'w', encoding='utf-8') as f:
        f.write('{\n')
        keys = list(data)
        for i, key in enumerate(keys):
            f.write(f' {compact(key)}: ')
            value = data[key]
            if isinstance(value, list) and value:
                f.write('[\n' + ',\n'.join('  ' + compact(v) for v in value) + '\n ]')
            else:
                f.write(compact(value))
            f.write(',\n' if i + 1 < len(keys) else '\n')
        f.write('}\n')
    print(f'{out}: {len(data["trades"])} trades')


if __name__ == '__main__':
    main()
