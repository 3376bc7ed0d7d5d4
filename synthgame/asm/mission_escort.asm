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
    mov si, s_circles
    call put_str
    mov al, 2
    call put_place
    mov si, s_flies
    call put_str
    mov al, 1
    call put_place
    mov si, s_site
    call put_str
    mov al, 1
    call put_place
    mov si, s_way
    call put_str
    mov al, 1
    stosb
    mov si, s_won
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
; What the debrief checks: the transport's landing, and that it was not lost.
s_circles:  db "Our transport circles over ", 0
s_flies:    db " for two minutes, then flies by ", 0
s_site:     db " to the air base south of it and lands. A SAM site east of ", 0
s_way:      db " covers its way: destroy it before the transport passes.", 0
; A flight stopped at home ends, and the transport is then still under way.
s_won:      db "The mission is won once the transport has landed. Your flight ends when you stop at home: "
            db "land after it.", 0
s_shot:     db "The transport was destroyed. The mission failed.", 0
s_back:     db "The transport was still under way. The mission failed.", 0
s_landed:   db "The transport landed safely.", 0
; 1993, whatever became of the transport.
s_last:     db " It was the last convoy of the war.", 0
