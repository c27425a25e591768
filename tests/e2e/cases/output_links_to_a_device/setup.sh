ln -s /dev/full big.sss; yes '	movl	$1, %eax' | head -n 300000 > big.s
