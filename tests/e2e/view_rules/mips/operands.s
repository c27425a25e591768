	.section .mdebug.abi32
	.previous
	.nan	legacy
	.module	fp=xx
	.abicalls
	.text
	.align	2
	.globl	pick
$LFB0 = .
	.set	nomips16
	.set	nomicromips
	.ent	pick
	.type	pick, @function
pick:
	.frame	$sp,0,$31		# vars= 0, regs= 0/0, args= 0, gp= 0
	.mask	0x00000000,0
	.set	noreorder
	.cpload	$25
	.set	nomacro
	sltu	$2,$4,2
	beq	$2,$0,$L2
	lw	$3,%got($L4)($28)
	sll	$4,$4,2
	addiu	$3,$3,%lo($L4)
	addu	$3,$3,$4
	lw	$2,0($3)
	addu	$2,$2,$28
	jr	$2
	nop

	.rdata
	.align	2
$L4:
	.gpword	$L5
	.gpword	$L6
	.text
$L5:
	lui	$2,%hi($LC0)
	jr	$31
	addiu	$2,$2,%lo($LC0)

$L6:
$LVL1 = .
	jr	$31
	li	$2,1			# 0x1

$L2:
	jr	$31
	li	$2,-1			# 0xffffffffffffffff

	.set	macro
	.set	reorder
	.end	pick
$LFE0:
	.size	pick, .-pick
	.align	2
	.ent	leaf
leaf:
	jr	$31
	nop
	.end	leaf
	.rdata
	.align	2
$LC0:
	.ascii	"hi\000"
	.section	.debug_info,"",@progbits
	.4byte	$L2
	.4byte	$LFB0
