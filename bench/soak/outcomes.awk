# Counts the collector's visit-log lines by kind: a line's kind is its text
# without the "<time> <title>: " label and without what varies (paths, sizes,
# times, system messages).
{
  line = $0
  sub(/^[0-9]+:[0-9]+:[0-9]+( [AP]M)? [^ :]+: /, "", line)
  sub(/^Site[0-9]+: /, "", line)
  if (line ~ /^Saved Image /) kind = "Saved Image"
  else if (line ~ /^Image at .*download time/) kind = "Image at ..., download time (fresh picture)"
  else if (line ~ /^Next Update at /) kind = "Next Update at"
  else if (line ~ /^Error Saving Image - /) kind = line
  else if (line ~ / - /) { kind = line; sub(/ - .*/, "", kind) }
  else kind = line
  count[kind]++
}
END {
  for (kind in count) printf "%8d  %s\n", count[kind], kind
}
