mkdir d
mkfifo f
