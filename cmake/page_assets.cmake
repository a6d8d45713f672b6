# The page's files as the program serves them: "<file under the page folder>|<path>|<type>".
# The build compresses them (embed_page.cmake) and rebuilds when one changes (shell.cmake).
set(QUORVEL_PAGE_ASSETS
  "index.html|/index.html|text/html"
  "assets/index-5N0GgQ6u.js|/assets/index-5N0GgQ6u.js|text/javascript"
  "assets/index-hf6TkAKs.css|/assets/index-hf6TkAKs.css|text/css")
