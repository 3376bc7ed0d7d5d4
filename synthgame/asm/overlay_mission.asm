; A mission's code blob: the four entries of the runner's convention. It
; writes a briefing and a debrief, keeps its state in its own code segment
; between calls and returns a score.
bits 16
cpu 186
org 0
%include "mission_common.inc"

    mission_entries

; State kept in the code segment from call to call.
kills:      dw 0
killed:     dw 0                ; one bit per slot
events:     dw 0
year_seen:  dw 0FFFFh
briefed:    dw 0

SLOT_NAMES equ 0E3D0h

; briefing(char far *text, int *slots, int variant, int random, int year)
briefing:
    push bp
    mov bp, sp
    pusha
    push es
    les di, [bp+6]
    cld
    mov si, s_brief
    call put_str
    mov ax, [bp+16]
    mov [cs:year_seen], ax
    add ax, 1991
    call put_dec
    mov si, s_variant
    call put_str
    mov ax, [bp+12]
    call put_dec
    mov si, s_random
    call put_str
    mov ax, [bp+14]
    call put_hex
    mov si, s_targets
    call put_str
    mov bx, [bp+10]             ; the slot table in the game's data
    xor cx, cx
.slot:
    mov ax, [bx]
    call put_dec
    mov al, '/'
    stosb
    mov si, cx
    mov al, [si+SLOT_NAMES]
    xor ah, ah
    call put_dec
    mov al, ' '
    stosb
    add bx, 2
    inc cx
    cmp cx, 5
    jb .slot
    inc word [cs:briefed]
    xor al, al
    stosb
    pop es
    popa
    leave
    retf

; kill(int slot)
kill:
    push bp
    mov bp, sp
    mov cx, [bp+6]
    cmp cx, 5
    jae .done
    mov ax, 1
    shl ax, cl
    or [cs:killed], ax
    inc word [cs:kills]
.done:
    pop bp
    retf

; event(int number)
event:
    push bp
    mov bp, sp
    mov ax, [bp+6]
    add [cs:events], ax
    pop bp
    retf

; debrief(char far *text, int landing, int year) -> score
debrief:
    push bp
    mov bp, sp
    push si
    push di
    push es
    les di, [bp+6]
    cld
    mov si, s_debrief
    call put_str
    mov ax, [bp+12]
    add ax, 1991
    call put_dec
    mov si, s_kills
    call put_str
    mov ax, [cs:kills]
    call put_dec
    mov si, s_mask
    call put_str
    mov ax, [cs:killed]
    call put_hex
    mov si, s_events
    call put_str
    mov ax, [cs:events]
    call put_dec
    mov si, s_landing
    call put_str
    mov ax, [bp+10]
    call put_dec
    mov si, s_briefed
    call put_str
    mov ax, [cs:briefed]
    call put_dec
    mov si, s_same
    mov ax, [bp+12]
    cmp ax, [cs:year_seen]
    je .same
    mov si, s_other
.same:
    call put_str
    xor al, al
    stosb
    ; score = kills x 150 + landing x 25 - 200
    imul ax, [cs:kills], 150
    mov dx, [bp+10]
    imul dx, dx, 25
    add ax, dx
    sub ax, 200
    pop es
    pop di
    pop si
    pop bp
    retf

    mission_put_str
    mission_put_dec

; AX as four hex digits at ES:DI.
put_hex:
    push bx
    push cx
    mov cx, 4
.nibble:
    rol ax, 4
    push ax
    and al, 0Fh
    mov bx, hex_digits
    cs xlatb
    stosb
    pop ax
    loop .nibble
    pop cx
    pop bx
    ret

hex_digits: db "0123456789ABCDEF"
s_brief:    db "BRIEFING ", 0
s_variant:  db " VARIANT ", 0
s_random:   db " RANDOM ", 0
s_targets:  db " TARGETS ", 0
s_debrief:  db "DEBRIEF ", 0
s_kills:    db " KILLS ", 0
s_mask:     db " MASK ", 0
s_events:   db " EVENTS ", 0
s_landing:  db " LANDING ", 0
s_briefed:  db " BRIEFED ", 0
s_same:     db " SAME YEAR", 0
s_other:    db " OTHER YEAR", 0
