# Sourced by the comparison scripts.
# interleaved RUNS NAME CMD [NAME CMD ...] runs every command RUNS times, in
# turn, so that a busy machine slows each program alike, and keeps per NAME
# the best wall and CPU seconds (arrays `wall`, `cpu`) and the highest peak
# RSS in KB (`peak`). A CMD is split at blanks, so its paths must have none.
declare -gA wall cpu peak
interleaved() {
  local runs=$1 i n e u s m c
  shift
  local -a names=() cmds=()
  while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
  for n in "${names[@]}"; do wall[$n]=999; cpu[$n]=999; peak[$n]=0; done
  for _ in $(seq "$runs"); do
    for i in "${!names[@]}"; do
      n="${names[$i]}"
      read -r e u s m < <( { /usr/bin/time -f '%e %U %S %M' ${cmds[$i]} >/dev/null; } 2>&1 | tail -1)
      c=$(echo "$u + $s" | bc -l)
      wall[$n]=$(echo "if ($e < ${wall[$n]}) $e else ${wall[$n]}" | bc -l)
      cpu[$n]=$(echo "if ($c < ${cpu[$n]}) $c else ${cpu[$n]}" | bc -l)
      if [ "$m" -gt "${peak[$n]}" ]; then peak[$n]=$m; fi
    done
  done
}
