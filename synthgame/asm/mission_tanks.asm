; tanks.s of the synthetic game: stop a tank column. Each kill of a slot is
; worth the variant's value for that slot; 1000 at most.
bits 16
cpu 186
org 0

entries:
    dw briefing, kill, event, debrief

variant:    dw 0
score:      dw 0
kills:      dw 0
values:     dw 0, 500, 0, 0, 0        ; variant 0: the lead tank (slot 1)
            dw 250, 250, 0, 0, 0      ; variant 1: the two lead tanks

; briefing(char far *text, int *slots, int variant, int random, int year)
briefing:
    push bp
    mov bp, sp
    push es
    push di
    push si
    les di, [bp+6]
    cld
    mov ax, [bp+12]
    and ax, 1
    mov [cs:variant], ax
    mov word [cs:score], 0
    mov word [cs:kills], 0
    mov si, s_head
    call put_str
    mov ax, [bp+16]
    add ax, 1991
    call put_dec
    mov al, 1
    stosb
    mov si, s_column
    call put_str
    mov al, 3
    call put_place
    mov si, s_seen
    call put_str
    mov al, 1
    call put_place
    mov si, s_dot
    call put_str
    mov al, 1
    stosb
    mov si, s_lead
    cmp word [cs:variant], 0
    je .orders
    mov si, s_two
.orders:
    call put_str
    mov si, s_quiet
    test word [bp+14], 2
    jz .last
    mov si, s_fighters
.last:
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
    push bx
    mov bx, [bp+6]
    cmp bx, 5
    jae .done
    inc word [cs:kills]
    cmp word [cs:variant], 0
    je .index
    add bx, 5
.index:
    shl bx, 1
    mov ax, [cs:values+bx]
    add [cs:score], ax
.done:
    pop bx
    pop bp
    retf

; event(int number): nothing in this mission.
event:
    retf

; debrief(char far *text, int landing, int year) -> score
debrief:
    push bp
    mov bp, sp
    push es
    push di
    push si
    push bx
    les di, [bp+6]
    cld
    mov si, s_destroyed
    call put_str
    mov ax, [cs:kills]
    call put_dec
    mov si, s_dot_space
    call put_str
    mov bx, [cs:score]
    cmp bx, 1000
    jb .not_all
    mov bx, 1000
    mov si, s_stopped
    jmp .say
.not_all:
    mov si, s_slowed
    test bx, bx
    jnz .say
    mov si, s_through
.say:
    call put_str
    cmp word [bp+10], 0
    jne .out
    mov si, s_ejected
    call put_str
    sub bx, 200
.out:
    xor al, al
    stosb
    mov ax, bx
    pop bx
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

s_head:      db "ARMOUR, ", 0
s_column:    db "A tank column is moving on ", 0
s_seen:      db ". It was last seen near ", 0
s_dot:       db ".", 0
s_lead:      db "Destroy the lead tank. ", 0
s_two:       db "Destroy the two lead tanks. ", 0
s_quiet:     db "No air cover is expected.", 0
s_fighters:  db "Expect fighters over the column.", 0
s_destroyed: db "Tanks destroyed: ", 0
s_dot_space: db ". ", 0
s_stopped:   db "The column is stopped.", 0
s_slowed:    db "The column is slowed.", 0
s_through:   db "The column got through.", 0
s_ejected:   db " You ejected over friendly lines.", 0
