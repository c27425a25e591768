mkfifo real
ln -s real x.s
