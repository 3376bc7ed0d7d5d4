; airdef.s of the synthetic game: the SAM site (slot 0) north of the home
; field must go; 1000 for it, a success.
bits 16
cpu 186
org 0
%include "mission_common.inc"

    mission_entries

site:       dw 0

; briefing(char far *text, int *slots, int variant, int random, int year)
briefing:
    text_enter
    mov word [cs:site], 0
    brief_heading
    mov si, s_site
    call put_str
    mov al, 1
    stosb
    mov si, s_orders
    call put_str
    mov al, 1
    stosb
    mov si, s_others
    call put_str
    brief_pilot_line
    xor al, al
    stosb
    text_leave

; kill(int slot)
kill:
    on_argument 0, mov word [cs:site], 1

; event(int number): nothing in this mission.
event:
    retf

; debrief(char far *text, int landing, int year) -> score
debrief:
    text_enter
    xor ax, ax
    mov si, s_standing
    cmp word [cs:site], 0
    je .say
    mov si, s_gone
    mov ax, 1000
.say:
    push ax
    call put_str
    debrief_report
    xor al, al
    stosb
    pop ax
    text_leave

    mission_put_dec             ; first after the debrief (see mission_common.inc)
    mission_put_str
    mission_put_place
    mission_front_texts

s_head:     db "AIR DEFENCE, ", 0
s_site:     db "A SAM site covers the road two miles north of where you take off, straight ahead of the runway.", 0
s_orders:   db "Take off towards it and destroy it.", 0
; Who else is about (airdef_ai.cpp): the fighters and the gunship are ours.
s_others:   db "Two of our fighters patrol over the site and our gunship flies by the field: hold your fire on them. "
            db "An enemy AA gun stands east of the runway's southern end, and once the air defence tracks you, "
            db "the enemy's field to the south may send an aircraft up.", 0
s_standing: db "The SAM site is still standing. The mission failed.", 0
s_gone:     db "The SAM site is silent.", 0
