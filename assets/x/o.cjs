/* Plicato's look: a light, flat theme with one accent colour. A Qt style sheet; the
   program applies it to its main window when this file is present. */

#Form1 {
    background-color: #f3f5f9;
}

#Form1 QToolTip {
    background-color: #1f2937;
    color: #f9fafb;
    border: none;
    padding: 4px 6px;
}

/* The file list. */
#ListView1 {
    background-color: #ffffff;
    alternate-background-color: #f8fafc;
    border: 1px solid #cbd5e1;
    border-radius: 6px;
    color: #1f2937;
    selection-background-color: #2563eb;
    selection-color: #ffffff;
    outline: none;
}
#ListView1::item {
    padding: 2px 4px;
}
#ListView1::item:hover {
    background-color: #e0e7ff;
    color: #1f2937;
}
#ListView1::item:selected {
    background-color: #2563eb;
    color: #ffffff;
}
#ListView1 QHeaderView {
    background-color: #e8edf5;
    border: none;
    border-top-left-radius: 6px;
    border-top-right-radius: 6px;
}
#ListView1 QHeaderView::section {
    background-color: #e8edf5;
    color: #334155;
    border: none;
    border-right: 1px solid #cbd5e1;
    border-bottom: 1px solid #cbd5e1;
    padding: 3px 6px;
}

/* Push buttons. */
#Form1 QPushButton {
    background-color: #ffffff;
    color: #1e293b;
    border: 1px solid #cbd5e1;
    border-radius: 6px;
    padding: 0px 8px;
}
#Form1 QPushButton:hover {
    background-color: #eef2ff;
    border-color: #6366f1;
}
#Form1 QPushButton:pressed {
    background-color: #dbe4ff;
}

/* The one main action. */
#Form1 QPushButton#PushButton2 {
    background-color: #2563eb;
    color: #ffffff;
    border: 1px solid #1d4ed8;
}
#Form1 QPushButton#PushButton2:hover {
    background-color: #1d4ed8;
    border-color: #1e40af;
}
#Form1 QPushButton#PushButton2:pressed {
    background-color: #1e40af;
}

/* The keyboard focus: a two-pixel ring on every control that takes it, in the accent
   colour on light controls and in a dark ring on the accent-coloured main action. */
#Form1 QPushButton:focus {
    border: 2px solid #2563eb;
    padding: 0px 7px;
}
#Form1 QPushButton#PushButton2:focus {
    border: 2px solid #0f172a;
}
#Form1 QPushButton#PushButton8:focus {
    padding: 0px;
}
#ListView1:focus {
    border: 2px solid #2563eb;
}
#ListView1::item:focus {
    border: 1px dotted #0f172a;
}

/* The output folder. */
#Frame3 {
    background-color: #f3f5f9;
    border: 1px solid #cbd5e1;
    border-radius: 6px;
    margin-top: 8px;
    color: #334155;
}
#Frame3::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0px 4px;
    background-color: #f3f5f9;
}
#Text2 {
    background-color: #ffffff;
    border: 1px solid #cbd5e1;
    border-radius: 4px;
    padding: 0px 4px;
    color: #1f2937;
    selection-background-color: #2563eb;
}
#Text2:focus {
    border: 2px solid #2563eb;
    padding: 0px 3px;
}
#Form1 QPushButton#PushButton8 {
    padding: 0px;
    border-radius: 4px;
}

/* The progress bar with its text on it. */
#ProgressBar1 {
    background-color: #e2e8f0;
    border: 1px solid #cbd5e1;
    border-radius: 6px;
    color: #0f172a;
    text-align: center;
}
#ProgressBar1::chunk {
    background-color: #60a5fa;
    border-radius: 5px;
}
