# Sums the instructions of a callgrind profile by the directory of the source
# file of the function that executed them, for the directories of the
# driver's own code under root (a tree's path ending in "/").
#
#   awk -v root=TREE/ -v dirs="driver support devpath_text" -f own-instructions.awk PROFILE
#
# Names are compressed: "fl=(7) /path" defines file 7 and "fl=(7)" uses it;
# the other file keys define names the same way. Cost lines belong to the
# function's own file (fl=), whatever file inlined code came from (fi=, fe=),
# so header code counts with the function it was inlined into. The cost line
# after calls= is the callee's inclusive cost: not counted.
function file_of(text,   id, rest) {
  if (match(text, /^\([0-9]+\)/)) {
    id = substr(text, 2, RLENGTH - 2)
    rest = substr(text, RLENGTH + 1)
    sub(/^ /, "", rest)
    if (rest != "") names[id] = rest
    return names[id]
  }
  return text
}
/^fl=/ { function_file = file_of(substr($0, 4)); next }
/^(fi|fe)=/ { file_of(substr($0, 4)); next }
/^(cfi|cfl)=/ { file_of(substr($0, 5)); next }
/^fn=/ { skip = 0; next }
/^calls=/ { skip = 1; next }
/^[0-9+*-]/ {
  if (skip) { skip = 0; next }
  cost[function_file] += $2
  next
}
END {
  count = split(dirs, wanted, " ")
  for (file in cost) {
    if (index(file, root) != 1) continue
    top = substr(file, length(root) + 1)
    sub(/\/.*/, "", top)
    for (d = 1; d <= count; d++) if (wanted[d] == top) { by_dir[top] += cost[file]; total += cost[file] }
  }
  printf "%d", total
  for (d = 1; d <= count; d++) printf " %d", by_dir[wanted[d]]
  printf "\n"
}
