// The two listening sockets (game clients and telnet users) and the three ways in:
// client port, telnet port and the operator's console session.
#pragma once

extern int client_listener;
extern int telnet_listener;

// Opens the client listener and, unless TelnetPort is -1, the telnet listener.
// Any failure ends the server with status 1.
void open_listeners();
// Closes whichever listeners are open and marks them -1.
void close_listeners();
void accept_client();
void accept_telnet();
void open_console_session();
