#!/bin/sh
# Makes legacy-vectors.txt: values as earlier clients stored them, encrypted
# by the openssl command line with the key and IV given explicitly (its own
# key derivation is not PBKDF2). Key and IV come from `openssl kdf` over the
# pass phrase and salt of a key file: PBKDF2-HMAC-SHA1, 1000 iterations,
# 32 bytes of key; the IV is the first 16 bytes of the same derivation.
# test-legacy.key and other-legacy.key are arbitrary keys made for these
# tests (other-legacy.key stands for a wrong key).
# Run from this folder: sh make_vectors.sh > legacy-vectors.txt
set -eu

derive() {  # key file -> 64 hex digits
  pass=$(sed -n 1p "$1")
  salt=$(sed -n 2p "$1")
  openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt "pass:$pass" -kdfopt "hexsalt:$salt" \
    -kdfopt iter:1000 PBKDF2 | tr -d ':\n' | tr 'A-F' 'a-f'
}

KEY=$(derive test-legacy.key)
OTHER=$(derive other-legacy.key)

# name, key, plaintext (backslash escapes as printf %b reads them)
vector() {
  iv=$(printf %s "$2" | cut -c1-32)
  printf '%s\t' "$1"
  printf %b "$3" | openssl enc -aes-256-cbc -K "$2" -iv "$iv" -base64 -A
  printf '\n'
}

# The same, with byte 5 of the ciphertext set to 0xff: its block decrypts to
# garbage while the padding in the last block still holds.
bad_block_vector() {
  iv=$(printf %s "$2" | cut -c1-32)
  cipher=$(mktemp)
  printf %b "$3" | openssl enc -aes-256-cbc -K "$2" -iv "$iv" > "$cipher"
  printf '\377' | dd of="$cipher" bs=1 seek=5 conv=notrunc 2>/dev/null
  printf '%s\t%s\n' "$1" "$(openssl base64 -A < "$cipher")"
  rm -f "$cipher"
}

echo "# name<TAB>Base64 of the ciphertext; made by make_vectors.sh"
vector lap_3 "$KEY" '3'
vector gauge_250 "$KEY" '250'
vector gauge_250_spaced "$KEY" ' 250 '
vector gauge_250_letter "$KEY" '250a'
vector gauge_beyond_32_bits "$KEY" '4294967296'
vector gauge_negative_min "$KEY" '-2147483648'
vector guid "$KEY" '6f1c2a7e-5b3d-4c8e-9a01-23456789abcd'
vector guid_with_bom "$KEY" '\357\273\277''6f1c2a7e-5b3d-4c8e-9a01-23456789abcd'
vector empty_plaintext "$KEY" ''
vector invalid_utf8 "$KEY" 'ab\377cd'
# Longer than one 512-byte read of the decrypted stream.
vector long_text "$KEY" "$(printf '%0700d' 7)"
vector gauge_250_other_key "$OTHER" '250'
bad_block_vector guid_bad_block "$KEY" '6f1c2a7e-5b3d-4c8e-9a01-23456789abcd'
