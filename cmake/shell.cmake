# The GTK/WebKit window and main(): the only code that knows the window toolkit.
