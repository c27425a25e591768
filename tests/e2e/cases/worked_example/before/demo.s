	.file 1 "demo.c"
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	.loc 1 4 0
	ret
	.loc 1 2 0
	nop
	.loc 1 9 0
	ret
