	.arch armv8-a
	.text
	.globl	pick
	.type	pick, %function
pick:
	adrp	x1, .LJTI0_0
	add	x1, x1, :lo12:.LJTI0_0
	ldrb	w2, [x1, w0, uxtw]
	adr	x3, .LBB0_2
	add	x3, x3, w2, uxtw #2
	br	x3
.LBB0_2:
	adrp	x0, .LC0
	add	x0, x0, :lo12:.LC0
	ret
.LBB0_3:
	ldr	x0, .LCPI0_0
	ret
.LBB0_9:
	ret
.Lfunc_end0:
	.size	pick, .Lfunc_end0-pick
	.section	.rodata
.LJTI0_0:
	.byte	(.LBB0_2-.LBB0_2)>>2
	.byte	(.LBB0_3-.LBB0_2)>>2
.LJTI0_1:
	.xword	.LBB0_3
.Lunused:
	.xword	0
	.section	.rodata.str1.1,"aMS",@progbits,1
.LC0:
	.string	"hi"
	.text
.LCPI0_0:
	.xword	42
	.section	.debug_info,"",@progbits
.Ldebug_info0:
	.xword	.LBB0_9
	.xword	.Lunused
	.section	.note.GNU-stack,"",@progbits
