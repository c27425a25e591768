# Checks an annotated listing: every referenced-line row ("#;  0; ") shows
# exactly the text of the source line its block's header names (carriage
# returns dropped, at most 2048 characters). Source names are read relative
# to the current directory. Prints each mismatch; fails when there is one,
# or when there are no such rows at all. Run with LC_ALL=C (bytes, not
# characters).
/^#; (  |<<)\[ [0-9]+ \] \(".*"\)$/ {
  line = $0; sub(/^#; (  |<<)\[ /, "", line)
  n = line; sub(/ .*/, "", n)
  name = line; sub(/^[0-9]+ \] \("/, "", name); sub(/"\)$/, "", name)
  next
}
/^#;  0; / {
  text = substr($0, 8)
  want = ""; k = 0
  while ((getline src < name) > 0) { if (++k == n + 0) { want = src; break } }
  close(name)
  gsub(/\r/, "", want)
  want = substr(want, 1, 2048)
  if (text != want) { print FILENAME ": line " n " of " name ": shows [" text "], source has [" want "]"; bad = 1 }
  rows++
}
END { if (rows == 0) { print FILENAME ": no referenced-line rows"; bad = 1 } exit bad }
