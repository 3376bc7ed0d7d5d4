; Entry 0 writes to the game's DS (at 1000:000F); entry 1 reads segment 5000
; (at 1000:001A); entry 2 only reads DS; entry 3 writes where it may: its own
; code, the text buffer and the stack.
bits 16
cpu 8086
org 0
    dw write_ds, read_far, read_ds, write_ok
ok:
    retf
counter:
    dw 0
    db 0
write_ds:
    mov al, [10h]
    mov byte [10h], 1
    retf
read_far:
    mov ax, 5000h
    mov es, ax
    mov al, [es:0]
    retf
read_ds:
    mov ax, [0E3C6h]
    retf
write_ok:
    inc word [cs:counter]
    mov ax, 3000h
    mov es, ax
    mov byte [es:0], 'K'
    push ax
    pop ax
    mov ax, [cs:counter]
    retf
