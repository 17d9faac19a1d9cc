{ The bouncing ball as the generator describes a hybrid model to the runtime, written by hand: the
  height h and speed v of the hybrid class, integrated by the activity of state Flying (h' = v,
  v' = -g), and the inner transition Bounce, when h < 0, that reverses and damps the speed
  (v := -e*v) without leaving the state. The run suite starts it through TqrtMain and checks the
  impact times and the speeds after the bounces. }
program ball_model;

{$mode objfpc}{$H+}

uses
  tqrt_base, tqrt_run;

{ Slots: R[0] g, R[1] e, R[2] h, R[3] v, R[4] h', R[5] v'. }

procedure InitParameters;
begin
  R[0] := 9.81;
  R[1] := 0.8;
end;

procedure InitVariables;
begin
  R[2] := 10;
  R[3] := 0;
end;

procedure Evaluate;
begin
  if ActOn[0] then
  begin
    R[4] := R[3];
    R[5] := -R[0];
  end
  else
  begin
    R[4] := 0;
    R[5] := 0;
  end;
end;

procedure Crossings(var z, s: TRealVector);
begin
  z[0] := 0 - R[2]; { h < 0 }
  s[0] := Abs(R[2]);
end;

function WhenBounce: Boolean; begin Result := Rel[0]; end;
procedure Bounce; begin R[3] := -R[1] * R[3]; end;

procedure Describe(var D: TModelDescription);
const
  Vars: array[0..5] of TVarDesc = (
    (Name: 'g'; Kind: skReal; Slot: 0; Rows: 1; Cols: 1; Role: vrParameter; Column: False; Act: -1),
    (Name: 'e'; Kind: skReal; Slot: 1; Rows: 1; Cols: 1; Role: vrParameter; Column: False; Act: -1),
    (Name: 'h'; Kind: skReal; Slot: 2; Rows: 1; Cols: 1; Role: vrState; Column: True; Act: -1),
    (Name: 'v'; Kind: skReal; Slot: 3; Rows: 1; Cols: 1; Role: vrState; Column: True; Act: -1),
    (Name: 'h'''; Kind: skReal; Slot: 4; Rows: 1; Cols: 1; Role: vrAlgebraic; Column: False; Act: -1),
    (Name: 'v'''; Kind: skReal; Slot: 5; Rows: 1; Cols: 1; Role: vrAlgebraic; Column: False; Act: -1));
  States: array[0..1] of TStateDesc = ((Slot: 2; Derivative: 4), (Slot: 3; Derivative: 5));
  Relations: array[0..0] of TRelationDesc = ((Op: roStrict; Text: 'h < 0'));
  Charts: array[0..0] of TChartDesc = (
    (Name: 'model'; FirstNode: 0; NodeCount: 2; Initial: 0; Holder: -1; Root: True));
  Acts: array[0..0] of TActivityDesc = ((Name: 'Flying'; Node: 1; Activate: nil; SubChart: -1));
var
  Nodes: array[0..1] of TNodeDesc;
  Trans: array[0..1] of TTransDesc;
  k: Integer;
begin
  D.Name := 'BallExp';
  D.RealCount := 6;
  SetVarTable(D, Vars, Length(Vars));
  SetStateTable(D, States, Length(States));
  SetBlockTable(D, [], 0, [], 0);
  D.InitParameters := @InitParameters;
  D.InitVariables := @InitVariables;
  D.Evaluate := @Evaluate;
  SetRelationTable(D, Relations, Length(Relations));
  D.Crossings := @Crossings;
  for k := 0 to 1 do
  begin
    Nodes[k] := Default(TNodeDesc);
    Nodes[k].Chart := 0;
    Nodes[k].FirstTrans := k;
    Nodes[k].TransCount := 1;
    Trans[k] := Default(TTransDesc);
    Trans[k].Signal := -1;
    Trans[k].From := k;
    Trans[k].To_ := 1;
  end;
  Nodes[0].Kind := ndInitial;
  Nodes[0].Name := '_InitState';
  Nodes[0].Activity := -1;
  Nodes[1].Kind := ndState;
  Nodes[1].Name := 'Flying';
  Nodes[1].Activity := 0;
  Trans[0].Name := '_InitTran';
  Trans[1].Name := 'Bounce';
  Trans[1].Inner := True;
  Trans[1].When := @WhenBounce;
  Trans[1].Actions := @Bounce;
  SetChartTables(D, Charts, 1, Nodes, 2, Trans, 2, Acts, 1);
end;

begin
  TqrtMain(@Describe);
end.
