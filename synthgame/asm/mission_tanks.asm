; tanks.s of the synthetic game: stop a tank column. Each kill of a slot is
; worth the variant's value for that slot; 1000 at most.
bits 16
cpu 186
org 0
%include "mission_common.inc"

    mission_entries

variant:    dw 0
score:      dw 0
kills:      dw 0
values:     dw 500, 500, 0, 0, 0      ; variant 0: the two lead tanks (slots 1 and 0)
            dw 250, 250, 0, 0, 500    ; variant 1: the three lead tanks (slots 0, 1 and 4)

; briefing(char far *text, int *slots, int variant, int random, int year)
briefing:
    text_enter
    mov ax, [bp+12]
    and ax, 1
    mov [cs:variant], ax
    mov word [cs:score], 0
    mov word [cs:kills], 0
    brief_heading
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
    mov si, s_two
    cmp word [cs:variant], 0
    je .orders
    mov si, s_three
.orders:
    call put_str
    mov si, s_quiet
    call put_str
    brief_pilot_line
    xor al, al
    stosb
    text_leave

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
; Success is a raw score of 1000 or more. Landing quality 0 (the aircraft
; not parked at an airfield at the end) costs 200, which fails a stopped
; column too, and the text says so.
debrief:
    text_enter bx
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
    cmp word [bp+10], 0
    jne .say
    mov si, s_stopped_away
    sub bx, 200
    call put_str
    jmp .out
.not_all:
    mov si, s_slowed
    test bx, bx
    jnz .say
    mov si, s_through
.say:
    call put_str
    cmp word [bp+10], 0
    jne .out
    mov si, s_away
    call put_str
    sub bx, 200
.out:
    debrief_report
    xor al, al
    stosb
    mov ax, bx
    text_leave bx

    mission_put_dec             ; first after the debrief (see mission_common.inc)
    mission_put_str
    mission_put_place
    mission_front_texts

s_head:      db "ARMOUR, ", 0
s_column:    db "A tank column is making for ", 0
s_seen:      db ". Our scouts last saw it near ", 0
s_dot:       db ".", 0
s_two:       db "Destroy the two lead tanks. ", 0
s_three:     db "Destroy the three lead tanks. ", 0
; The mission holds no aircraft.
s_quiet:     db "No enemy aircraft are expected.", 0
s_destroyed: db "Tanks destroyed: ", 0
s_dot_space: db ". ", 0
s_stopped:   db "The column is stopped.", 0
s_stopped_away: db "The column is stopped, but the aircraft was not parked at an airfield when the flight ended. The mission failed.", 0
s_slowed:    db "The column is slowed, but not stopped. The mission failed.", 0
s_through:   db "The column got through. The mission failed.", 0
; Landing quality 0 after a failure.
s_away:      db " The sortie counts for less.", 0
