import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Window 2.15
import "."
import "Controls"
import "FileListLogic.js" as FileListLogic

// The lower part of the main window: the local list (a folder or recorder card,
// one recording day at a time) or the server list, the source bar of each, and
// the command column.
Rectangle {
    id: fileList

    property bool inLocalView: true
    property var localDates: []
    property date localDate: new Date()
    property int localDateIndex: FileListLogic.dateIndex(localDates, localDate)
    property var tevDates: []
    property date tevDate: new Date()
    property int tevDateIndex: FileListLogic.dateIndex(tevDates, tevDate)
    property int playingFileIndex: -1
    property var localTableView: null
    property var tevTableView: null
    property var formatSdWindow: null
    readonly property alias noFilesMessage: noFilesMessage

    /// The folder of the local list, as a path.
    property string sourcePath: ""

    /// The storage-server features are off for this run; read once at start.
    property bool tevDisabled: true
    /// The storage side is offered only where it can work: the features are on and
    /// the connection has its cipher settings.
    property bool serverFeatures: !tevDisabled && tevConnection.configurationProblem === ""

    signal formatInitialized(var drive)
    signal formatCompleted(var drive)
    /// A recording of a table was double-clicked.
    signal playFile(var file)

    color: oemManager.darkGray

    onServerFeaturesChanged: {
        if (!serverFeatures)
            inLocalView = true
    }

    function tableOnShow() {
        return inLocalView ? localTableView : tevTableView
    }

    function loadLocalFilePath(folderPath, date) {
        var dates = nvrFileManager.getLocalDates(folderPath)
        if (!dates || dates.length === 0)
            return
        localDates = dates
        localDate = FileListLogic.isValidDate(date) ? date : dates[dates.length - 1]
        sourcePath = FileListLogic.localPath(folderPath)
        nvrFileManager.loadLocalFiles(folderPath, localDate)
    }

    function getFirstQarnDrive() {
        var drives = nvrFileManager.getQarnDrives()
        return drives.length > 0 ? drives[0] : ""
    }

    // Built by the converter, so that "#", "%" or "?" in a folder name stay in its path.
    function fileUrlOf(path) {
        return filepathConverter.getUri(path)
    }

    function loadFirstQarnDrive() {
        var drive = getFirstQarnDrive()
        if (drive !== "")
            loadLocalFilePath(fileUrlOf(drive))
    }

    function getNextFile(currentFilePath) {
        var table = tableOnShow()
        if (!table)
            return undefined
        var row = FileListLogic.nextRowIndex(table.rowOfPath(currentFilePath), table.files.length)
        return row < 0 ? undefined : table.files[row]
    }

    function getPreviousFile(currentFilePath) {
        var table = tableOnShow()
        if (!table)
            return undefined
        var row = FileListLogic.previousRowIndex(table.rowOfPath(currentFilePath), table.files.length)
        return row < 0 ? undefined : table.files[row]
    }

    function setPlayingFile(filePath) {
        var table = tableOnShow()
        playingFileIndex = table ? table.rowOfPath(filePath) : -1
    }

    function getSelectedFiles() {
        var files = inLocalView ? nvrFileManager.localFiles : nvrFileManager.tevFiles
        var selected = []
        for (var i = 0; i < files.length; ++i) {
            if (files[i].selected)
                selected.push(files[i])
        }
        return selected
    }

    function formatReady(drive) {
        if (formatSdWindow)
            formatSdWindow.formatReady(drive)
    }

    function searchStarted() {
        if (serverFeatures)
            inLocalView = false
    }

    // The server windows are dropped when they close (not when the list, their
    // parent, takes them down).
    function openServerWindow(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("Cannot open", url + ":", component.errorString())
            return null
        }
        var window = component.createObject(fileList, properties || {})
        if (!window)
            return null
        window.closing.connect(function() { window.destroy() })
        window.show()
        return window
    }

    function showSearchWindow() {
        var window = openServerWindow("SearchFilesWindow.qml")
        if (window)
            window.searchStarted.connect(fileList.searchStarted)
        return window
    }

    function showReportsWindow() {
        return openServerWindow("ReportsWindow.qml")
    }

    function showClassEditWindow(file) {
        return openServerWindow("ClassificationEditWindow.qml", { file: file })
    }

    // Each opening makes a new window with its own controller. Closing only hides
    // it, so that an export in progress runs on to its end.
    function openToolWindow(url, files) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("Cannot open", url + ":", component.errorString())
            return null
        }
        var window = component.createObject(fileList, { files: files })
        if (window)
            window.show()
        return window
    }

    function exportSelectedFiles() {
        var files = getSelectedFiles()
        if (files.length === 0) {
            noFilesMessage.open()
            return null
        }
        return openToolWindow("AvExportDialog.qml", files)
    }

    function showSelectedRoute() {
        return openToolWindow("RouteDialog.qml", getSelectedFiles())
    }

    function previousLocalDay() {
        var index = FileListLogic.previousDayIndex(localDateIndex, localDates.length)
        if (index < 0)
            return
        localDate = localDates[index]
        nvrFileManager.reloadLocalFiles(localDate)
    }

    function nextLocalDay() {
        var index = FileListLogic.nextDayIndex(localDateIndex, localDates.length)
        if (index < 0)
            return
        localDate = localDates[index]
        nvrFileManager.reloadLocalFiles(localDate)
    }

    // A request made without a link would do nothing in the connection either.
    function requestServerFileList(date) {
        if (tevConnection.isConnected)
            tevConnection.getFileList(date)
    }

    function previousTevDay() {
        var index = FileListLogic.previousDayIndex(tevDateIndex, tevDates.length)
        if (index < 0)
            return
        tevDate = tevDates[index]
        requestServerFileList(tevDate)
    }

    function nextTevDay() {
        var index = FileListLogic.nextDayIndex(tevDateIndex, tevDates.length)
        if (index < 0)
            return
        tevDate = tevDates[index]
        requestServerFileList(tevDate)
    }

    function openDatePicker(dates, chosen) {
        var picker = datePickerComponent.createObject(fileList, { specialDates: dates })
        picker.dateSelected.connect(chosen)
        picker.visibleChanged.connect(function() {
            if (!picker.visible)
                picker.destroy()
        })
        picker.show()
    }

    // The replaced table goes first, so that no cell still shows a recording that
    // is given back to the library.
    function replaceTable(oldTable, files, holder) {
        var oldFiles = []
        if (oldTable) {
            oldFiles = oldTable.files
            oldTable.files = []
            oldTable.destroy()
        }
        var table = tableComponent.createObject(holder, { files: files })
        return { table: table, oldFiles: oldFiles }
    }

    function showLocalTable() {
        var result = replaceTable(localTableView, nvrFileManager.localFiles, localTableHolder)
        localTableView = result.table
        if (result.oldFiles.length > 0)
            nvrFileManager.deleteFiles(result.oldFiles)
        localLoading.visible = false
        var playingUrl = nvrFileManager.getPlayingFileUrl(0)
        if (playingUrl !== "")
            setPlayingFile(playingUrl)
    }

    // Server recordings belong to the connection, which releases them itself.
    function showTevTable() {
        tevTableView = replaceTable(tevTableView, nvrFileManager.tevFiles, tevTableHolder).table
        tevLoading.visible = false
    }

    Component.onCompleted: {
        tevDisabled = settingsManager.globalSettings.disableTev
        var drive = getFirstQarnDrive()
        sourcePath = drive
        if (settingsManager.globalSettings.argFile === "")
            loadFirstQarnDrive()
        localTableView = tableComponent.createObject(localTableHolder, { files: nvrFileManager.localFiles })
        tevTableView = tableComponent.createObject(tevTableHolder, { files: nvrFileManager.tevFiles })
    }

    Component {
        id: tableComponent
        FileTableView {
            anchors.fill: parent
            playingFileIndex: fileList.playingFileIndex
            onPlayRequested: fileList.playFile(file)
        }
    }

    Component {
        id: datePickerComponent
        DatePickerWindow {}
    }

    Window {
        id: noFilesMessage
        objectName: "noFilesMessage"
        property alias text: noFilesText.text
        function open() { show() }
        title: "No files selected"
        width: 460
        height: 110
        flags: Qt.Dialog
        modality: Qt.ApplicationModal
        color: oemManager.darkGray

        Text {
            id: noFilesText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 10
            text: "No files have been selected for export. Please select one or more files in the file list."
        }
        CustomButton {
            objectName: "noFilesOk"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            text: "OK"
            buttonWidth: 80
            onButtonClicked: noFilesMessage.close()
        }
    }

    DynamicFileDialog {
        id: folderDialog
        onFolderSelected: fileList.loadLocalFilePath(folderPath)
    }

    Connections {
        target: nvrFileManager
        function onLocalFilesLoaded() { fileList.showLocalTable() }
        function onTevFilesLoaded() { fileList.showTevTable() }
        function onLocalFileLoadingStarted() {
            localLoading.maximum = 100
            localLoading.value = 0
            localLoading.visible = true
        }
        function onLocalFileLoadingProgress(completed, total) {
            localLoading.maximum = total
            localLoading.value = completed
        }
    }

    Connections {
        target: tevConnection
        function onFileListStartReceived() {
            tevLoading.maximum = 100
            tevLoading.value = 0
            tevLoading.countText = ""
            tevLoading.visible = true
        }
        function onFileListProgressReceived(completed, total) {
            tevLoading.maximum = total
            tevLoading.value = completed
            tevLoading.countText = completed + " of " + total
        }
        function onRecordDaysReceived(dateList) {
            fileList.tevDates = dateList
            if (dateList.length > 0) {
                fileList.tevDate = dateList[dateList.length - 1]
                fileList.requestServerFileList(fileList.tevDate)
            }
        }
        function onRecordDaysFilterChanged() { fileList.searchStarted() }
        function onFileClassifiedReceived() { tevConnection.refreshFileList() }
    }

    component ArrowButton: ImageButton {
        width: 27
        height: 27
        padding: 4
        background: oemManager.lightGray
        opacity: enabled ? 1.0 : 0.4
    }

    component BarText: Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        color: "white"
        font.pointSize: 11
    }

    component LoadingOverlay: Rectangle {
        id: overlay
        property alias maximum: bar.maximumValue
        property alias value: bar.value
        property string countText: ""
        anchors.fill: parent
        color: "#b0000000"
        visible: false
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Loading list"
                textFormat: Text.PlainText
                color: "white"
                font.pointSize: 12
            }
            ProgressBar {
                id: bar
                width: 240
                minimumValue: 0
                maximumValue: 100
                value: 0
                style: Style.indtProgressStyle
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: overlay.countText
                textFormat: Text.PlainText
                color: "white"
                visible: text.length > 0
            }
        }
    }

    Item {
        id: tableArea
        anchors.left: parent.left
        anchors.right: commandColumn.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 4

        Rectangle {
            id: sourceBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 33
            color: "transparent"

            Row {
                id: localBar
                objectName: "localSourceBar"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: fileList.inLocalView

                BarText { text: "Source: " }
                BarText {
                    objectName: "sourcePathText"
                    text: fileList.sourcePath
                    width: Math.min(implicitWidth, Math.max(120, sourceBar.width - 520))
                    elide: Text.ElideMiddle
                }
                CustomButton {
                    text: "Change"
                    buttonWidth: 70
                    enabled: !nvrFileManager.loadingLocalFiles
                    onButtonClicked: folderDialog.showFolderDialog()
                }
                ArrowButton {
                    objectName: "localPreviousDay"
                    image: "images/Images/DayPrevious.png"
                    enabled: !nvrFileManager.loadingLocalFiles
                    onButtonClick: fileList.previousLocalDay()
                }
                BarText {
                    objectName: "localDayText"
                    text: FileListLogic.dayText(fileList.localDate)
                    width: 110
                    horizontalAlignment: Text.AlignHCenter
                }
                ArrowButton {
                    objectName: "localNextDay"
                    image: "images/Images/DayNext.png"
                    enabled: !nvrFileManager.loadingLocalFiles
                    onButtonClick: fileList.nextLocalDay()
                }
                ArrowButton {
                    image: "images/Images/DayCalendar.png"
                    enabled: !nvrFileManager.loadingLocalFiles
                    onButtonClick: fileList.openDatePicker(fileList.localDates, function(date) {
                        fileList.localDate = date
                        nvrFileManager.reloadLocalFiles(date)
                    })
                }
            }

            Row {
                id: tevBar
                objectName: "tevSourceBar"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: !fileList.inLocalView

                ArrowButton {
                    image: "images/Images/DayPrevious.png"
                    enabled: !nvrFileManager.loadingTevFiles
                    onButtonClick: fileList.previousTevDay()
                }
                BarText {
                    objectName: "tevDayText"
                    text: FileListLogic.serverDayText(fileList.tevDate)
                    width: 110
                    horizontalAlignment: Text.AlignHCenter
                }
                ArrowButton {
                    image: "images/Images/DayNext.png"
                    enabled: !nvrFileManager.loadingTevFiles
                    onButtonClick: fileList.nextTevDay()
                }
                ArrowButton {
                    image: "images/Images/DayCalendar.png"
                    enabled: !nvrFileManager.loadingTevFiles
                    onButtonClick: fileList.openDatePicker(fileList.tevDates, function(date) {
                        fileList.tevDate = date
                        fileList.requestServerFileList(date)
                    })
                }
                BarText {
                    text: "Files Filtered"
                    visible: !!tevConnection.recordDaysFilter
                }
                CustomButton {
                    text: "Clear"
                    buttonWidth: 60
                    visible: !!tevConnection.recordDaysFilter
                    onButtonClicked: {
                        if (tevConnection.isConnected)
                            tevConnection.getRecordDays()
                    }
                }
            }

            BarText {
                anchors.right: parent.right
                anchors.rightMargin: 4
                visible: !fileList.inLocalView
                text: "TEV connection status: " + (tevConnection.isConnected ? "Connected" : "Disconnected")
            }
        }

        Item {
            id: localTableHolder
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: sourceBar.bottom
            anchors.bottom: parent.bottom
            visible: fileList.inLocalView

            LoadingOverlay {
                id: localLoading
                z: 1
            }
        }

        Item {
            id: tevTableHolder
            anchors.fill: localTableHolder
            visible: !fileList.inLocalView

            LoadingOverlay {
                id: tevLoading
                z: 1
            }
        }
    }

    // Windows of the other tools (search, reports, card import, format and
    // settings) join this column as they are built.
    Column {
        id: commandColumn
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 4
        width: 120
        spacing: 6

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: fileList.serverFeatures
            text: fileList.inLocalView ? "Local Mode" : "TEV Mode"
            textFormat: Text.PlainText
            color: fileList.inLocalView ? "orange" : "green"
            font.pointSize: 12
            font.bold: true
        }
        CustomButton {
            objectName: "loadSdButton"
            text: "Load SD"
            buttonWidth: parent.width
            visible: !fileList.serverFeatures
            onButtonClicked: fileList.loadFirstQarnDrive()
        }
        CustomButton {
            objectName: "loadLocalButton"
            text: "Load Local"
            buttonWidth: parent.width
            visible: !fileList.serverFeatures
            onButtonClicked: {
                var folder = settingsManager.persistantSettings.value("importLocation")
                if (folder !== undefined && folder !== null && String(folder) !== "")
                    fileList.loadLocalFilePath(fileList.fileUrlOf(String(folder)))
            }
        }
        CustomButton {
            objectName: "goToStorageButton"
            text: "Go To Storage"
            buttonWidth: parent.width
            visible: fileList.serverFeatures && fileList.inLocalView
            onButtonClicked: fileList.inLocalView = false
        }
        CustomButton {
            objectName: "goToLocalButton"
            text: "Go To Local"
            buttonWidth: parent.width
            visible: fileList.serverFeatures && !fileList.inLocalView
            onButtonClicked: fileList.inLocalView = true
        }
        CustomButton {
            objectName: "searchButton"
            text: "Search"
            buttonWidth: parent.width
            visible: fileList.serverFeatures && !fileList.inLocalView
            onButtonClicked: fileList.showSearchWindow()
            TooltipArea { text: "Search files" }
        }
        CustomButton {
            objectName: "reportsButton"
            text: "Reports"
            buttonWidth: parent.width
            visible: fileList.serverFeatures && !fileList.inLocalView
            onButtonClicked: fileList.showReportsWindow()
        }
        CustomButton {
            objectName: "exportVideoButton"
            text: "Export Video"
            buttonWidth: parent.width
            onButtonClicked: fileList.exportSelectedFiles()
        }
        CustomButton {
            objectName: "showRouteButton"
            text: "Show Route"
            buttonWidth: parent.width
            onButtonClicked: fileList.showSelectedRoute()
        }
    }
}
