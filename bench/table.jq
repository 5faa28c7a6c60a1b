# The suite's table from the JSON reports of the side-by-side benchmarks
# (jq -rs -f bench/table.jq a.json b.json ...): one line per row that
# bench/BenchFigures.h reported, tab-separated, with the ratios of the tool's
# median to the peer's and to the baseline's.
def figure: if . == null then "-" elif . >= 100 then (. | round | tostring)
            else ((. * 1000 | round) / 1000 | tostring) end;
def ratio($a; $b): if $a == null or $b == null or $b == 0 then "-" else ($a / $b) | figure end;
["scenario", "tool", "peer", "baseline", "tool/peer", "tool/baseline", "goal"],
(.[].benchmarks[]
 | select((.label // "") != "")
 | . as $b
 | .label | split("|") | to_entries[]
 | (.value | split(";")) as $title
 | ($b["\(.key)_tool"]) as $tool | ($b["\(.key)_peer"]) as $peer | ($b["\(.key)_baseline"]) as $base
 | [$title[0], ($tool | figure), ($peer | figure), ($base | figure), ratio($tool; $peer), ratio($tool; $base),
    ($title[1] // "")])
| @tsv
