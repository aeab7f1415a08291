#pragma once

class Form1;

// When the Pattern Maker opens: the canvas's activate and click handlers,
// which open it, set on the canvas.
//
//   Form1.Form_Activate  the canvas's first activation opens the Pattern
//                        Maker in front; later activations (a click on the
//                        canvas, a system that gives the keyboard to the
//                        window below one that closed) bring an open one in
//                        front again.
//   Form1.Form_Click     every click on the canvas shows it in front, a new
//                        one (with its design-time values) if it was closed.
//   shown without the    the canvas shown without the keyboard (the user went
//   activation           to another program during the splash, the system
//                        gave the splash none, or it will not activate the
//                        canvas) gets no first activation: the Pattern Maker
//                        opens then, without taking the keyboard from where
//                        the user is.
//
// It opens over the canvas's first frames, never under them
// (desktop::afterFirstFrames; app/ has the canvas watched for them), and
// always as a dialog of the canvas, which the system keeps over it (Form2).
void openPatternMakerFromCanvas(Form1 &canvas);
