#!/bin/sh
# Makes a demo certificate authority and a server certificate for 127.0.0.1 and localhost,
# signed by it, for fake-taobao over HTTPS. Writes into OUTDIR:
#   ca.pem       the CA certificate: point the host's Taobao CA bundle setting here
#   ca.key       the CA key (kept only to make more certificates)
#   server.pem   server certificate (for fake-taobao --tls-cert)
#   server.key   server key (for fake-taobao --tls-key)
# Usage: make-demo-ca.sh OUTDIR [DAYS]
set -eu
if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
    echo "Usage: $0 OUTDIR [DAYS]" >&2
    exit 2
fi
out=$1
days=${2:-825}
mkdir -p "$out"
umask 077
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days "$days" \
    -keyout "$out/ca.key" -out "$out/ca.pem" \
    -subj "/O=VuzIV demo/CN=VuzIV demo CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

openssl req -newkey rsa:2048 -nodes -sha256 \
    -keyout "$out/server.key" -out "$tmp/server.csr" \
    -subj "/O=VuzIV demo/CN=127.0.0.1" 2>/dev/null

cat > "$tmp/ext.cnf" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in "$tmp/server.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" -CAcreateserial \
    -CAserial "$tmp/ca.srl" -days "$days" -sha256 -extfile "$tmp/ext.cnf" -out "$out/server.pem" 2>/dev/null

chmod 644 "$out/ca.pem" "$out/server.pem"
echo "$out/ca.pem $out/server.pem $out/server.key"
