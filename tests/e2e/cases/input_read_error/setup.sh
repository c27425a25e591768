ln -s /proc/self/mem mem.s
