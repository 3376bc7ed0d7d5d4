; Synthetic AdLib sound driver: plays songs of the "ZS" format on OPL
; channels 0 and 1 with the rhythm section on channels 6 to 8, and up to four
; sound effects on channels 2 to 5, through ports 0x388 / 0x389.
; Loaded at a paragraph after its header; every call enters at offset 0 with
; the words fn, a, b, c on the stack above a far return address.
        cpu 8086
%include "driver_common.inc"

        driver_header 'synthetic AdLib driver', 40

FX_FIRST_CH     equ 2
SONG_VOICES     equ 2
INSTRUMENTS     equ 9

        driver_entry voices

; ah = register, al = value (both kept). The status reads stand for the
; card's delays.
opl_out:
        push dx
        push ax
        mov dx, 0x388
        mov al, ah
        out dx, al
        in al, dx
        in al, dx
        inc dx
        pop ax
        push ax
        out dx, al
        dec dx
        in al, dx
        in al, dx
        in al, dx
        pop ax
        pop dx
        ret

; Every channel keyed off; the rhythm section's keys too.
keys_off:
        push cx
        mov ah, 0xB0
        mov cx, 9
.each:  xor al, al
        call opl_out
        inc ah
        loop .each
        mov al, [rhythm]
        mov ah, 0xBD
        call opl_out
        pop cx
        ret

; fn 0x12: variables cleared, the chip set up.
init:
        xor ax, ax
        mov [song_active], ax
        mov [song_pos], ax
        mov [paused], al
        mov [rhythm], al
        fx_clear_all
        mov ax, 0x0120                  ; waveform select on
        call opl_out
        mov ax, 0x0800
        call opl_out
        call keys_off
        mov bl, 0
        mov al, 0
        call set_instrument
        mov bl, 1
        mov al, 1
        call set_instrument
        ret

; fn 0x1E (0, n, 0): n melodic channels; 6 or fewer puts the rhythm section
; on channels 6 to 8.
voices:
        cmp cx, 6
        ja .melodic
        mov bl, 6
        mov al, 6
        call set_instrument
        mov bl, 7
        mov al, 7
        call set_instrument
        mov bl, 8
        mov al, 8
        call set_instrument
        mov ax, 0xA657                  ; drum pitches, keys off
        call opl_out
        mov ax, 0xB609
        call opl_out
        mov ax, 0xA703
        call opl_out
        mov ax, 0xB70A
        call opl_out
        mov ax, 0xA803
        call opl_out
        mov ax, 0xB80A
        call opl_out
        mov byte [rhythm], 0xE0         ; rhythm on, deep tremolo and vibrato
        jmp .set
.melodic:
        mov byte [rhythm], 0
.set:   mov al, [rhythm]
        mov ah, 0xBD
        call opl_out
        ret

; bl = channel, al = instrument: its eleven register values.
set_instrument:
        push si
        push bx
        push cx
        push di
        xor bh, bh
        mov di, bx                      ; the channel
        cmp al, INSTRUMENTS
        jb .ok
        xor al, al
.ok:    mov cl, 11
        mul cl
        mov si, ax
        add si, instruments
        mov bl, [slot_offset+bx]        ; modulator offset; the carrier is 3 above
        mov ah, 0x20
        call .pair
        mov ah, 0x40
        call .pair
        mov ah, 0x60
        call .pair
        mov ah, 0x80
        call .pair
        mov ah, 0xE0
        call .pair
        mov ax, di
        mov ah, 0xC0
        add ah, al
        mov al, [si]
        call opl_out
        pop di
        pop cx
        pop bx
        pop si
        ret
; ah = register group, bl = modulator offset, si -> the two values (advanced)
.pair:  push ax
        add ah, bl
        mov al, [si]
        call opl_out
        add ah, 3
        mov al, [si+1]
        call opl_out
        add si, 2
        pop ax
        ret

; bl = channel, dx = block << 10 | F-number, al = key bit (0x20 or 0).
write_freq:
        push ax
        push cx
        mov cl, al
        mov ah, 0xA0
        add ah, bl
        mov al, dl
        call opl_out
        add ah, 0x10
        mov al, dh                      ; block in bits 4..2, F-number bits 9..8 in 1..0
        and al, 0x1F
        or al, cl
        call opl_out
        pop cx
        pop ax
        ret

; bl = channel, dl = note (0..83; above is taken as 83): key on.
note_on:
        push ax
        push dx
        push cx
        push si
        mov ah, 0xB0
        add ah, bl
        xor al, al
        call opl_out                    ; key off first: the note starts again
        cmp dl, 84
        jb .ok
        mov dl, 83
.ok:    mov al, dl
        xor ah, ah
        mov cl, 12
        div cl                          ; al = octave, ah = semitone
        mov cl, al
        inc cl                          ; block = octave + 1
        mov al, ah
        xor ah, ah
        mov si, ax
        shl si, 1
        mov dx, [fnum_table+si]
        shl cl, 1
        shl cl, 1
        or dh, cl                       ; dh bits 2..4: block
        mov al, 0x20
        call write_freq
        pop si
        pop cx
        pop dx
        pop ax
        ret

; bl = channel: key off.
note_off:
        push ax
        mov ah, 0xB0
        add ah, bl
        xor al, al
        call opl_out
        pop ax
        ret

        driver_song_start

; fn 0x18: the song stops and its voices fall silent.
song_stop:
        mov word [song_active], 0
        mov bl, 0
        call note_off
        mov bl, 1
        call note_off
        ret

; fn 0x08: everything stops.
all_off:
        mov word [song_active], 0
        fx_clear_all
        call keys_off
        ret

        driver_pause_resume keys_off

        driver_fx_find

; fn 0x00 (id, a, b).
fx_start:
        fx_take_channel .out            ; si -> instrument, 0, freq word, delta, ticks, 0
        push bx
        add bl, FX_FIRST_CH
        mov al, [si]
        call set_instrument
        pop bx
        mov dx, [si+2]
        mov ax, [bp+10]                  ; a: pitch for the continuous effects
        or ax, ax
        jz .nopitch
        call pitch_freq
.nopitch:
        mov [fx_freq+di], dx
        mov ax, [si+4]
        mov [fx_delta+di], ax
        mov al, [si+6]
        xor ah, ah
        mov [fx_left+di], ax
        add bl, FX_FIRST_CH
        mov ah, 0xB0
        add ah, bl
        xor al, al
        call opl_out
        mov al, 0x20
        call write_freq
.out:   ret

; ax = pitch, dx = freq word -> dx with F-number 0x100 + pitch (at most 0x3FF).
pitch_freq:
        add ax, 0x100
        cmp ax, 0x3FF
        jbe .ok
        mov ax, 0x3FF
.ok:    and dx, 0x1C00
        or dx, ax
        ret

; fn 0x02 (id).
fx_stop:
        mov si, ax
        call fx_find
        jc .out
        mov di, bx
        shl di, 1
        mov word [fx_status+di], 0
        add bl, FX_FIRST_CH
        call note_off
.out:   ret

; fn 0x04 (id, a, b).
fx_change:
        mov si, ax
        call fx_find
        jc .out
        mov di, bx
        shl di, 1
        mov ax, [bp+10]
        mov dx, [fx_freq+di]
        call pitch_freq
        mov [fx_freq+di], dx
        add bl, FX_FIRST_CH
        mov al, 0x20
        call write_freq
.out:   ret

; fn 0x06: one timer tick.
tick:
        tick_unless_paused
        ret

fx_tick:
        xor bx, bx
.each:  mov di, bx
        shl di, 1
        cmp word [fx_status+di], 0
        je .next
        mov ax, [fx_delta+di]
        or ax, ax
        jz .len
        mov dx, [fx_freq+di]
        mov cx, dx
        and cx, 0x3FF
        add cx, ax
        cmp cx, 0x80
        jge .low
        mov cx, 0x80
.low:   cmp cx, 0x3FF
        jle .high
        mov cx, 0x3FF
.high:  and dx, 0x1C00
        or dx, cx
        mov [fx_freq+di], dx
        push bx
        add bl, FX_FIRST_CH
        mov al, 0x20
        call write_freq
        pop bx
.len:   cmp word [fx_left+di], 0
        je .next
        dec word [fx_left+di]
        jnz .next
        mov word [fx_status+di], 0
        push bx
        add bl, FX_FIRST_CH
        call note_off
        pop bx
.next:  inc bx
        cmp bx, FX_CHANNELS
        jb .each
        ret

song_tick:
        song_tick_wait .out
        mov cx, MAX_EVENTS
.event: mov es, [song_seg]
        mov si, [song_pos]
        add si, [song_base]
        mov al, [es:si]
        mov dl, [es:si+1]
        inc word [song_pos]
        or al, al
        jz .end
        test al, 0x80
        jnz .cmd
        xor ah, ah
        mov [song_wait], ax
        jmp .out
.cmd:   mov bl, al
        and bl, 0x0F
        mov ah, al
        and ah, 0xF0
        cmp ah, 0x90
        je .off
        inc word [song_pos]             ; the others take one byte
        cmp ah, 0x80
        je .on
        cmp ah, 0xA0
        je .instr
        cmp ah, 0xB0
        je .drums
        jmp .more
.on:    cmp bl, SONG_VOICES
        jae .more
        call note_on
        jmp .more
.off:   cmp bl, SONG_VOICES
        jae .more
        call note_off
        jmp .more
.instr: cmp bl, SONG_VOICES
        jae .more
        mov al, dl
        call set_instrument
        jmp .more
.drums: cmp byte [rhythm], 0
        je .more
        mov al, [rhythm]
        mov ah, 0xBD
        call opl_out
        and dl, 0x1F
        or al, dl
        call opl_out
.more:  dec cx
        jz .out
        jmp .event
.out:   ret
.end:   song_loop_or_stop .more

slot_offset:    db 0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12
fnum_table:     dw 345, 365, 387, 410, 435, 460, 488, 517, 547, 580, 614, 651

; Instruments: modulator and carrier values of 0x20, 0x40, 0x60, 0x80, 0xE0,
; then 0xC0 (feedback and connection).
instruments:
        db 0x01, 0x01, 0x1A, 0x0A, 0xF2, 0xF3, 0x54, 0x55, 0x00, 0x00, 0x06  ; 0 keys
        db 0x21, 0x21, 0x12, 0x08, 0xA4, 0xF4, 0x22, 0x23, 0x01, 0x00, 0x0A  ; 1 bass
        db 0xE1, 0x21, 0x16, 0x06, 0x71, 0x81, 0x0E, 0x0F, 0x00, 0x00, 0x0C  ; 2 siren
        db 0x00, 0x00, 0x00, 0x06, 0xF4, 0xF3, 0x02, 0x05, 0x00, 0x03, 0x0E  ; 3 noise
        db 0x21, 0x21, 0x08, 0x08, 0xF0, 0xF0, 0x00, 0x04, 0x02, 0x00, 0x0A  ; 4 engine
        db 0x02, 0x11, 0x1F, 0x06, 0xF8, 0xF6, 0x26, 0x37, 0x00, 0x01, 0x08  ; 5 blip
        db 0x00, 0x00, 0x0B, 0x06, 0xA8, 0xD6, 0x4C, 0x4F, 0x00, 0x00, 0x00  ; 6 bass drum
        db 0x0C, 0x01, 0x06, 0x06, 0xF8, 0xF5, 0xB5, 0x77, 0x00, 0x00, 0x00  ; 7 hi-hat, snare
        db 0x04, 0x01, 0x06, 0x08, 0xF7, 0xF9, 0xB5, 0xB5, 0x00, 0x00, 0x00  ; 8 tom, cymbal

; Effects 0..31: instrument, 0, freq word (block << 10 | F-number), change of
; the F-number per tick, ticks (0 = until stopped), 0.
fx_defs:
%assign i 0
%rep 32
  %if i == 3 || i == 4 || i == 5 || i == 25
        db 2, 0
        dw (5 << 10) | (300 + i * 12), 0
        db 0, 0                         ; warning tones
  %elif i == 20 || i == 23
        db 4, 0
        dw (2 << 10) | 0x180, 0
        db 0, 0                         ; engines
  %elif i == 15 || i == 18
        db 3, 0
        dw (3 << 10) | 0x300, -6
        db 60, 0                        ; explosions fall
  %else
        db 5, 0
        dw (4 << 10) | (0x150 + i * 9), 5 + (i & 3)
        db 16 + i, 0
  %endif
  %assign i i + 1
%endrep

        times 0xB05 - ($ - $$) db 0
fx_status:      dw 0, 0, 0, 0           ; 0xB05: id + 1 of each channel's effect, 0 = none
fx_freq:        dw 0, 0, 0, 0
fx_delta:       dw 0, 0, 0, 0
fx_left:        dw 0, 0, 0, 0
song_seg:       dw 0
song_base:      dw 0
song_loop:      dw 0
song_wait:      dw 0
paused:         db 0
rhythm:         db 0                    ; the 0xBD value without drum keys

        times 0xEC9 - ($ - $$) db 0
song_active:    dw 0                    ; 0xEC9
song_pos:       dw 0                    ; 0xECB: read offset in the song
