mkfifo x.s
