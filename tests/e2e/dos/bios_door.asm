; BIOSDOOR.COM: a test door that goes through the BIOS serial services
; (interrupt 14h), as the simplest DOS doors do: the port set up for
; 9,600 bit/s 8 N 1, each byte sent and received through the BIOS, the
; status asked before each read, so the door ends when the carrier goes.
%include "door.inc"

door_name db "BIOS door", 0

port_number:
        mov dl, [com_port]
        dec dl
        xor dh, dh
        ret

init_port:
        call port_number
        mov ah, 00h
        mov al, 0E3h            ; 9,600 bit/s, no parity, 1 stop bit, 8 bits
        int 14h
        ret

send_byte:
        push dx
        call port_number
        mov ah, 01h
        int 14h
        pop dx
        ret

receive_byte:
        push dx
        call port_number
.wait:
        mov ah, 03h             ; line status in AH, modem status in AL
        int 14h
        test al, 80h            ; the carrier
        jz .gone
        test ah, 01h            ; a byte received
        jz .wait
        mov ah, 02h
        int 14h
        pop dx
        clc
        ret
.gone:
        pop dx
        stc
        ret
