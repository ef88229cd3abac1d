#!/usr/bin/env bash
# Builds the packages and checks them: lintian finds no error, each program
# unpacked from them answers --version and --help, the manual pages of the
# tools are those their --help gives, the desktop entries and AppStream
# metainfo are valid.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
scripts/package.sh
# Errors fail the check; the warnings that are accepted are listed in the README.
lintian --allow-root --fail-on error build/packages/*.deb
desktop-file-validate packaging/desktop/*.desktop
appstreamcli validate --no-net --explain packaging/desktop/*.metainfo.xml >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for deb in build/packages/*.deb; do
  dpkg-deb -x "$deb" "$tmp/root"
done
for prog in kestrel-import kestrel-catalogue xlstool lumora; do
  exe="$tmp/root/usr/bin/$prog"
  version=$("$exe" --version)
  "$exe" --help >"$tmp/help"
  case "$version" in "$prog "[0-9]*) ;; *) echo "$prog --version said: $version" >&2; exit 1 ;; esac
  grep -q "^usage: $prog" "$tmp/help" || { echo "$prog --help gave no usage" >&2; exit 1; }
  echo "$version: --version and --help answer from the package"
done
for page in kestrel kestrel-import kestrel-catalogue xlstool lumora; do
  [ -f "$tmp/root/usr/share/man/man1/$page.1.gz" ] || { echo "no manual page for $page" >&2; exit 1; }
done

# The completion offers the commands and options the unpacked programs list.
completion=$(PATH="$tmp/root/usr/bin:$PATH" bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  for line in "kestrel-import " "kestrel-import elements a b --" "xlstool " "kestrel-catalogue create x --"; do
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    _kestrel_tools "${COMP_WORDS[0]}" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    echo "${COMPREPLY[*]}"
  done' - "$tmp/root/usr/share/bash-completion/completions/kestrel-import")
expected="elements pattern pins cases verify
--class --element --page --forced --test --without-params --yes --user --help --version
dump build csv replace explode extract to-range fill-down
--demo --help --version"
for want in $expected; do
  grep -qw -- "$want" <<<"$completion" || { echo "bash completion does not offer $want:" >&2; echo "$completion" >&2; exit 1; }
done

scripts/manpages.sh "$tmp/man" >/dev/null
for tool in kestrel-import kestrel-catalogue xlstool; do
  diff -u "packaging/man/$tool.1" "$tmp/man/$tool.1" || {
    echo "packaging/man/$tool.1 is not what $tool --help gives: run scripts/manpages.sh" >&2
    exit 1
  }
done
echo "packages checked in $((SECONDS - start)) s"
