ln -s /dev/zero x.s
