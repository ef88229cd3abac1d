# Sourced by the comparison scripts.
# peer_files SRC DIR EXT... writes SRC again with LibreOffice (DIR/lo/) and
# with Gnumeric (DIR/gn/) in every format EXT (xls, xlsx, ods), as a user's
# files from those programs would come. Needs soffice and ssconvert.
peer_files() {
  local src=$1 dir=$2 ext base
  shift 2
  base=$(basename "${src%.*}")
  mkdir -p "$dir/lo" "$dir/gn"
  for ext in "$@"; do
    local loFilter gnType
    case $ext in
      xls) loFilter='xls:MS Excel 97'; gnType=Gnumeric_Excel:excel_biff8 ;;
      xlsx) loFilter='xlsx:Calc MS Excel 2007 XML'; gnType=Gnumeric_Excel:xlsx2 ;;
      ods) loFilter='ods:calc8'; gnType=Gnumeric_OpenCalc:odf ;;
      *) echo "peer_files: no writer for .$ext" >&2; return 1 ;;
    esac
    # A private profile: a user's running LibreOffice would take the job.
    soffice --headless -env:UserInstallation=file://"$dir/lo-profile" \
      --convert-to "$loFilter" --outdir "$dir/lo" "$src" >/dev/null 2>&1
    ssconvert --export-type="$gnType" "$src" "$dir/gn/$base.$ext" >/dev/null 2>&1
    for w in lo gn; do
      [ -s "$dir/$w/$base.$ext" ] || { echo "peer_files: $w did not write $base.$ext" >&2; return 1; }
    done
  done
}
# Which program a folder of peer_files stands for.
declare -gA peer_name=([lo]=LibreOffice [gn]=Gnumeric)
