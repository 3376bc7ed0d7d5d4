; escort.s of the synthetic game: bring the transport (slot 0) home. Event 0
; is its arrival; losing it fails the mission whatever happened before.
bits 16
cpu 186
org 0

entries:
    dw briefing, kill, event, debrief

arrived:    dw 0
lost:       dw 0

; briefing(char far *text, int *slots, int variant, int random, int year)
briefing:
    push bp
    mov bp, sp
    push es
    push di
    push si
    les di, [bp+6]
    cld
    mov word [cs:arrived], 0
    mov word [cs:lost], 0
    mov si, s_head
    call put_str
    mov ax, [bp+16]
    add ax, 1991
    call put_dec
    mov al, 1
    stosb
    mov si, s_meet
    call put_str
    mov al, 2
    call put_place
    mov si, s_take
    call put_str
    mov al, 1
    call put_place
    mov si, s_dot
    call put_str
    mov al, 1
    stosb
    mov si, s_stay
    call put_str
    xor al, al
    stosb
    pop si
    pop di
    pop es
    pop bp
    retf

; kill(int slot)
kill:
    push bp
    mov bp, sp
    cmp word [bp+6], 0
    jne .done
    mov word [cs:lost], 1
.done:
    pop bp
    retf

; event(int number)
event:
    push bp
    mov bp, sp
    cmp word [bp+6], 0
    jne .done
    mov word [cs:arrived], 1
.done:
    pop bp
    retf

; debrief(char far *text, int landing, int year) -> score
debrief:
    push bp
    mov bp, sp
    push es
    push di
    push si
    les di, [bp+6]
    cld
    xor ax, ax
    mov si, s_shot
    cmp word [cs:lost], 0
    jne .say
    mov si, s_back
    cmp word [cs:arrived], 0
    je .say
    mov si, s_landed
    mov ax, 1000
.say:
    push ax
    call put_str
    cmp word [bp+12], 2
    jne .out
    mov si, s_last
    call put_str
.out:
    xor al, al
    stosb
    pop ax
    pop si
    pop di
    pop es
    pop bp
    retf

put_str:
    cs lodsb
    test al, al
    jz .done
    stosb
    jmp put_str
.done:
    ret

put_place:
    push ax
    mov al, 5
    stosb
    pop ax
    stosb
    ret

put_dec:
    push bx
    push cx
    push dx
    mov bx, 10
    xor cx, cx
.div:
    xor dx, dx
    div bx
    push dx
    inc cx
    test ax, ax
    jnz .div
.out:
    pop ax
    add al, '0'
    stosb
    loop .out
    pop dx
    pop cx
    pop bx
    ret

s_head:     db "ESCORT, ", 0
s_meet:     db "Meet the transport over ", 0
s_take:     db " and bring it to ", 0
s_dot:      db ".", 0
s_stay:     db "Stay with it until it has landed.", 0
s_shot:     db "The transport was shot down.", 0
s_back:     db "The transport turned back.", 0
s_landed:   db "The transport landed safely.", 0
s_last:     db " The last convoy of the war is through.", 0
