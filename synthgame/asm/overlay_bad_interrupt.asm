; Entry 0 calls INT 21h (at 1000:000A); entry 1 divides by zero (at 1000:0012).
bits 16
cpu 8086
org 0
    dw int21, div0, ok, ok
ok:
    retf
int21:
    nop
    int 21h
    retf
div0:
    xor cx, cx
    mov ax, 1
    div cx
    retf
