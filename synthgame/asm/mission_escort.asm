; escort.s of the synthetic game: bring the transport (slot 0) home. Event 0
; is its arrival; losing it fails the mission whatever happened before.
bits 16
cpu 186
org 0
%include "mission_common.inc"

    mission_entries

arrived:    dw 0
lost:       dw 0

; briefing(char far *text, int *slots, int variant, int random, int year)
briefing:
    text_enter
    mov word [cs:arrived], 0
    mov word [cs:lost], 0
    brief_heading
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
    brief_pilot_line
    xor al, al
    stosb
    text_leave

; kill(int slot)
kill:
    on_argument 0, mov word [cs:lost], 1

; event(int number)
event:
    on_argument 0, mov word [cs:arrived], 1

; debrief(char far *text, int landing, int year) -> score
debrief:
    text_enter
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
    debrief_report
    xor al, al
    stosb
    pop ax
    text_leave

    mission_put_dec             ; first after the debrief (see mission_common.inc)
    mission_put_str
    mission_put_place
    mission_front_texts

s_head:     db "ESCORT, ", 0
s_meet:     db "Meet the transport over ", 0
s_take:     db " and bring it to ", 0
s_dot:      db ".", 0
s_stay:     db "Stay with it until it has landed.", 0
s_shot:     db "The transport was destroyed. The mission failed.", 0
s_back:     db "The transport was still under way. The mission failed.", 0
s_landed:   db "The transport landed safely.", 0
; 1993, whatever became of the transport.
s_last:     db " It was the last convoy of the war.", 0
