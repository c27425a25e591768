	.file 1 "d"
	.file 2 "/dev/zero"
	.file 3 "f"
	.file 4 "/dev/null"
	.loc 3 1
