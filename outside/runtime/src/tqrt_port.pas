{ The end line of the model program: "993 1 <status>" written to the socket of the window that
  started it, so that the environment learns that the run is over. The socket is
  <portdir>/port-<window id>; portdir is TQW_PORT_DIR, else $XDG_RUNTIME_DIR/tqwendor, else
  /tmp/tqwendor-<uid>. }
unit tqrt_port;

{$mode objfpc}{$H+}

interface

{ The folder of the environment's sockets. }
function PortFolder: string;
{ The line "993 <WParam> <LParam>" and a line end sent to the socket of the window; False with the
  reason when no connection could be made. }
function SendEndLine(WindowId, WParam, LParam: LongInt; out Error: string): Boolean;

implementation

uses
  SysUtils, BaseUnix, ssockets;

function PortFolder: string;
begin
  Result := GetEnvironmentVariable('TQW_PORT_DIR');
  if Result <> '' then
    Exit;
  Result := GetEnvironmentVariable('XDG_RUNTIME_DIR');
  if Result <> '' then
    Exit(IncludeTrailingPathDelimiter(Result) + 'tqwendor');
  Result := '/tmp/tqwendor-' + IntToStr(FpGetUid);
end;

function SendEndLine(WindowId, WParam, LParam: LongInt; out Error: string): Boolean;
var
  socket: TUnixSocket;
  line: string;
begin
  Error := '';
  line := '993 ' + IntToStr(WParam) + ' ' + IntToStr(LParam) + #10;
  try
    socket := TUnixSocket.Create(IncludeTrailingPathDelimiter(PortFolder) + 'port-' + IntToStr(WindowId));
    try
      socket.WriteBuffer(line[1], Length(line));
    finally
      socket.Free;
    end;
    Result := True;
  except
    on E: Exception do
    begin
      Error := E.Message;
      Result := False;
    end;
  end;
end;

end.
