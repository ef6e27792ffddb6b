# Sourced by the test scripts that start a D-Bus daemon: a path made into
# an address value, every byte but letters, digits and -_/.\* as %xx (a
# temporary folder may hold a space, a comma or worse).
# SPDX-License-Identifier: GPL-3.0-or-later
escaped_address_value() {  # path
  local LC_ALL=C value="$1" out="" c i
  for ((i = 0; i < ${#value}; i++)); do
    c="${value:i:1}"
    case "$c" in
      [a-zA-Z0-9_/.*\\-]) out+="$c" ;;
      *) printf -v c '%%%02x' "'$c"; out+="$c" ;;
    esac
  done
  printf '%s\n' "$out"
}
