#!/usr/bin/env bash
# Validates a built .deb: its desktop entry, its AppStream data (with the desktop entry and
# icons it points to), its file types, and the package as lintian sees it.
# Usage: check-package.sh PACKAGE.deb
set -euo pipefail

deb=$(readlink -f "$1")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree/root"
status=0

echo "== desktop-file-validate"
desktop-file-validate "$tree"/root/usr/share/applications/*.desktop || status=1
echo "== appstreamcli validate-tree"
appstreamcli validate-tree --no-net "$tree/root" || status=1
echo "== update-mime-database"
mkdir -p "$tree/mime/packages"
cp "$tree"/root/usr/share/mime/packages/*.xml "$tree/mime/packages/"
if XDG_DATA_HOME=$tree update-mime-database "$tree/mime" 2>&1 | grep .; then status=1; fi
echo "== lintian"
lintian --info --display-info "$deb" || status=1

exit $status
