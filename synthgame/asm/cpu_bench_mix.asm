; The interpreter benchmark's instruction mix: ALU, ModR/M memory operands,
; calls and returns, string moves and conditional jumps, in a loop.
; mix(int iterations) -> AX; DS and ES point at a scratch segment.
bits 16
cpu 186
org 0

mix:
    push bp
    mov bp, sp
    sub sp, 4
    mov cx, [bp+6]
    xor bx, bx
    xor dx, dx
.loop:
    push cx
    mov ax, cx
    add ax, 1234h
    xor bx, ax
    sub dx, bx
    and ax, 0FF0h
    or dx, ax
    adc bx, dx
    mov si, 100h
    mov di, 200h
    add [si+4], ax
    mov ax, [bx+si]
    xor [bx+di+8], dl
    mov [bp-2], ax
    inc word [si+6]
    cmp word [si+4], 8000h
    jb .small
    sub word [si+4], 4000h
.small:
    call mix_add
    call mix_shift
    mov si, 300h
    mov di, 400h
    mov cx, 8
    cld
    rep movsw
    movsb
    movsb
    test al, 1
    jz .even
    inc bx
.even:
    cmp bx, dx
    jle .below
    dec dx
.below:
    pop cx
    loop .loop
    mov ax, [100h + 4]
    add ax, [bp-2]
    xor ax, bx
    add ax, dx
    mov sp, bp
    pop bp
    retf

mix_add:
    add ax, bx
    rol ax, 1
    ret

mix_shift:
    push ax
    shr ax, 1
    sbb dx, 0
    pop ax
    ret
