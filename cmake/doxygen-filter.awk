# Doxygen input filter for the camera library's headers: their plain //
# comments become the documentation. The comment that opens a file documents
# the file, and also the file's first class when nothing else does; a comment
# line documents the declaration below it; a comment after code documents
# that member. Line numbers stay as in the header.
NR == 1 { in_head = 1 }
in_head && /^\/\// {
  sub(/^\/\/ ?/, "/// "); print
  text = $0; sub(/^\/\/\/ /, "", text); head = head " " text
  next
}
in_head && /^#pragma once/ { print "/// \\file"; in_head = 0; next }
{ in_head = 0 }
/^(class|struct|template)[ <]/ && !/;[ \t]*$/ && !class_seen {
  class_seen = 1
  if (!prev_comment && head != "") { gsub(/\*\//, "* /", head); $0 = "/**" head " */ " $0 }
}
/^[ \t]*\/\// { sub(/\/\//, "///"); print; prev_comment = 1; next }
{ prev_comment = 0 }
/([;{},)]|[0-9A-Za-z_@])[ \t]*\/\/ / { sub(/[ \t]*\/\/ /, "  ///< "); print; next }
{ print }
