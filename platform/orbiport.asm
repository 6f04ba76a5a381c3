; ORBIPORT.COM: the first program of every DOS run on the caller's line. It
; raises DTR and RTS on COM1 and COM2 and waits 150 ms, since DOSBox's
; nullmodem connects its line to the board only when the program raises DTR,
; and looks for that every 50 ms: a door that wrote at once would lose its
; first bytes. The emulator's clock counts the wait, so a slow host waits
; as long as the emulator needs.
        org 100h
        mov dx, 3FCh            ; COM1's modem control register
        mov al, 03h             ; DTR and RTS
        out dx, al
        mov dx, 2FCh            ; COM2's
        out dx, al
        mov ah, 86h             ; the BIOS wait: CX:DX microseconds
        mov cx, 2               ; 2 * 65536 + 49F0h = 150,000
        mov dx, 49F0h
        int 15h
        mov ax, 4C00h           ; ends with errorlevel 0
        int 21h
