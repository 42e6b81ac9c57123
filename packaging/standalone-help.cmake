# The help page as a file of its own. Inside the program it sits on the dark window, and its
# light text needs that dark ground in a web browser as well.
# Usage: cmake -DINPUT=help.html -DOUTPUT=out.html -P standalone-help.cmake
file(READ "${INPUT}" page)
string(FIND "${page}" "</head>" head)
if(head EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no </head>")
endif()
string(REPLACE "</head>" "<style>html, body { background: #252525; }</style>\n</head>" page
  "${page}")
file(WRITE "${OUTPUT}" "${page}")
